/* arg_prompt.cpp - the retrieval-argument prompt: what a retrieve or a SELECT build asks when
 * its arguments were not given. The device runtime has no such prompt; the script passes the
 * arguments, so none are supplied and the retrieve ends. */
#include "data/data.h"

int gfPromptRetrievalArgs(GFControl*) { return 0; }
