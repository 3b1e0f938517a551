/* message_table.h - the engine's numbered message texts (string resources 14001 to 14276),
 * as one constant table sorted by number; the message loader attaches it to the engine module. */
#ifndef GF_MODEL_MESSAGE_TABLE_H
#define GF_MODEL_MESSAGE_TABLE_H

#include "qxce.h"

/* The rows of the message list (GF_MESSAGES, codes.h), in strictly ascending id order. A number
 * without an entry has no text (its loader answers "Message %d not in resource file."). Texts keep
 * their "%s", "%d" and "%ld" placeholders for the loader to fill in. */
extern "C++" const QxStringResource gfMessageTable[];
extern "C++" const int gfMessageTableCount; /* entries in gfMessageTable */

#endif
