// functions.js - expression functions that no script file stands in for.
'use strict';

//#s GF_LogTen
function GF_LogTen(x) { return x == null ? null : Math.log10(x); }
//#es
