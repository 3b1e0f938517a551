/* message_table.cpp - the table of the engine's numbered messages (errors, box titles, dialog
 * labels, file filters), made from the message list in codes.h, which keeps it in ascending
 * order of number. */
#include "model/message_table.h"

#include "model/codes.h"

#define GF_MESSAGE_ROW(name, number, text) {number, text},
const QxStringResource gfMessageTable[] = {GF_MESSAGES(GF_MESSAGE_ROW)};
#undef GF_MESSAGE_ROW

const int gfMessageTableCount = static_cast<int>(sizeof gfMessageTable / sizeof gfMessageTable[0]);
