/* syntax.h - what the syntax compiler offers the layers above it: gfCompile, which makes a
 * control record from object syntax text, the parse context that Modify also reads
 * attribute lists with, the token readers and every statement reader. */
#ifndef GF_SYNTAX_SYNTAX_H
#define GF_SYNTAX_SYNTAX_H

#include "data/data.h"
#include "model/attrdesc.h"
#include "model/objects.h"

/* ---- Parse context and compiler ------------------------------------------------------ */

#define GF_SYNTAX_REASON_SIZE 120         /* units of a syntax error's reason, with the zero */

struct GFParseContext {
  VM_HEAP heap;                           /* the control's heap */
  VM_GROUP group;                         /* temporary group of this compilation */
  VmScanner* scanner;
  GFControl* control;
  WCHAR error[GF_ERROR_TEXT_SIZE];        /* first error; empty while none */
  WCHAR reason[GF_SYNTAX_REASON_SIZE];    /* why reading stopped, where a reader knows it
                                             (gfSyntaxReason); empty otherwise */
  GFExprSymbols* symbols;
  struct GFConstantIndex* constants;      /* constant attributes, for sharing */
  VmList* fonts;                          /* font records made so far */
  VmList* deferred;                       /* {attribute, kind} waiting for the resolution pass */
  VmList* compute_formats;                /* computes whose format type follows their expression */
  VmHash* name_counters;                  /* gfUniqueNameCounted's counters for duplicate names */
  VmHash* parsed;                         /* expressions compiled so far by their texts, for
                                             texts that come again; none: each compiles */
  GFAttrValue* last_copy;                 /* what the last read of an expression answered, when
                                             it was a copy of one kept in parsed; else none */
  struct GFParsedText* last_copy_of;      /* the kept expression it is a copy of */
  struct GFCopyMarks* copy_marks;         /* compute expressions that are such copies */
  struct GFObjectDraft* spare_draft;      /* a cleared draft for the next object statement */
  struct GFGroup* last_group;             /* the group this compile linked last, where linking
                                             the next one starts looking */
  VmToken* ole_client_class;
  VmToken* ole_client_name;
  int32_t release;
  int16_t deferred_registration;          /* 1 in gfCompile, 0 under Modify */
  int16_t columns_pending;                /* 1 in gfCompile until the first column statement */
  uint8_t crosstab_dynamic;               /* 0x80: CROSSTAB.DYNAMIC */
};

/* gfCompile and gfFreeControl are the engine's exports (qxgfe25.h). gfCompileText compiles
 * length units of text (followed by a zero) as gfCompile does; a zero unit among them is a
 * syntax error at its place. Hosts that read a definition from a file compile it so. */
GFControl* gfCompileText(const WCHAR* text, int32_t length, WCHAR* error, const VmAppContext* app);
/* Compiles length bytes of UTF-8 text (followed by a zero byte) read in place, as gfCompileText
 * compiles their UTF-16 conversion (a malformed sequence reads as U+FFFD): what a host that
 * reads a definition file calls. */
GFControl* gfCompileUtf8(const char* text, int32_t length, WCHAR* error, const VmAppContext* app);

/* What gfFreeControl does first for a control that keeps persistence words (GFControl.store):
 * the persistence layer installs it to release the storages the control keeps open. */
typedef void (*GFControlFreeHook)(GFControl* control);
void gfSetControlFreeHook(GFControlFreeHook hook);
GFControlFreeHook gfGetControlFreeHook(void);
/* What gfFreeControl does for a control holding drop-down children made without a window
 * (GFControl.dropdown_children): the edit layer, which made them, installs it to free them. */
void gfSetDropDownFreeHook(GFControlFreeHook hook);
GFControlFreeHook gfGetDropDownFreeHook(void);

/* An empty index of the attributes a compile shares by their texts, in heap and group (freed
 * with the group); NULL when out of memory. */
struct GFConstantIndex* gfConstantIndexCreate(VM_HEAP heap, VM_GROUP group);
int32_t gfParseRelease(GFParseContext* context);
/* Starts keeping each expression compiled, so that a text read again is copied instead of
 * compiled while nothing it names can read otherwise (0 when out of memory: each compiles);
 * gfForgetParsed frees what was kept. */
int gfKeepParsed(GFParseContext* context);
void gfForgetParsed(GFParseContext* context);
/* Notes a compute's expression just read as a copy of a kept expression when it is one (the
 * answer of the statement's last expression read), so that gfComputeBindRecord can find it. */
void gfNoteComputeCopy(GFParseContext* context, const GFAttrValue* expression);
/* The binding record shared by the copies of the kept expression a compute's expression
 * noted by gfNoteComputeCopy is a copy of (while what is kept is that same compile); NULL
 * for any other expression. */
struct GFBindRecord* gfComputeBindRecord(GFParseContext* context, const GFAttrValue* expression);
int gfParseStatements(GFParseContext* context);
[[nodiscard]] int gfResolveParsed(GFParseContext* context);
void gfSyntaxError(GFParseContext* context);
/* Notes why reading stops here, for the syntax error that follows: what (a rule or what was
 * expected) and, when given, the word it concerns, quoted after it. The first reason of a
 * compile stands; one noted after the error is set is dropped. */
void gfSyntaxReason(GFParseContext* context, const WCHAR* what, const WCHAR* word = nullptr);
/* Token readers answer 0 when they read what they expect and 1 when it is not there (the
 * readers that answer a text or a record answer NULL instead and set *error where they
 * take one). Only the Accept forms answer whether they took an optional token. */
[[nodiscard]] int gfSyntaxExpectEquals(GFParseContext* context);
/* Takes the punctuation mark text when it comes next (1); pushes other punctuation back (0). */
int gfSyntaxAcceptPunct(GFParseContext* context, const WCHAR* text);
[[nodiscard]] int gfSyntaxExpectSemicolon(GFParseContext* context);
[[nodiscard]] int gfSyntaxReadInt(GFParseContext* context, int32_t* out);
[[nodiscard]] int gfSyntaxReadNumber(GFParseContext* context, double* out);
WCHAR* gfSyntaxReadName(GFParseContext* context, int* error);
/* Reads an identifier lower-cased (as gfSyntaxReadName) into buffer (size units with the
 * zero): its length; -1 when no identifier follows, -2 when it does not fit (not taken). */
[[nodiscard]] int32_t gfSyntaxReadNameIn(GFParseContext* context, WCHAR* buffer, int32_t size);
WCHAR* gfSyntaxReadString(GFParseContext* context);
VmToken* gfSyntaxTakeString(GFParseContext* context);
int16_t gfSyntaxReadBool(GFParseContext* context, int* error);
/* The readers above for a value already taken as a token of the kind they read (the text of
 * length units, zero-terminated): the integer of the digits (0, or 1 when they do not fit),
 * the boolean of a word, a lower-cased copy of a name in the control's heap. */
[[nodiscard]] int gfSyntaxIntOf(const WCHAR* digits, int32_t length, int32_t* out);
int16_t gfSyntaxBoolOf(const WCHAR* word, int32_t length, int* error);
WCHAR* gfSyntaxNameOf(GFParseContext* context, WCHAR* name, int32_t length, int* error);
/* Folds the length units of a name to lower case in place, as names are read. */
void gfSyntaxLowerName(WCHAR* name, int32_t length);
/* Units of a name read in place (a longer identifier, which no keyword is, reads as ""). */
#define GF_KEYWORD_NAME_SIZE 128
/* Reads "name = value" pairs of a statement: answers the keyword id of the next attribute
 * name with its "=" taken, -1 when the list ended (next token not an identifier), -2 on an
 * error (unknown name or no "="). */
[[nodiscard]] int gfSyntaxReadAttrName(GFParseContext* context, const GFKeywordEntry* table, int16_t count);
/* Takes an identifier that table holds, found from the text in place, and with equals the "="
 * after it: its id; -1 with nothing taken when the next token is another (an identifier of
 * no keyword of the table included), -2 when equals and no "=" follows. */
[[nodiscard]] int gfSyntaxTakeTableKeyword(GFParseContext* context, const GFKeywordEntry* table, int16_t count,
                                           bool equals);
/* Attribute values (attrs.cpp): a string value compiled as an attribute of the kind (or a
 * deferred placeholder when it does not compile yet; *error set when no string follows),
 * the sharing of equal attributes, the placeholder, and the resolution pass's compile of
 * the deferred ones. */
GFAttrValue* gfSyntaxReadAttr(GFParseContext* context, int* error, int kind);
/* The key of a text in the index of shared attributes: its first four units, the hash of
 * the kind with the text, its units and the kind (-1: no key). */
struct GFTextKey {
  uint64_t head;
  uint32_t code;
  uint32_t length;
  int16_t kind;
};
/* The same, but a constant text read before as the kind (an integer also in the unit)
 * answers the record made then, shared, without compiling again (*shared set); the caller
 * then leaves the record as it is. Otherwise, with key given, *key is the key the text was
 * looked up by (kind -1 when it was not), for gfSyntaxShareAttrKeyed. */
GFAttrValue* gfSyntaxReadSharedAttr(GFParseContext* context, int* error, int kind, int unit,
                                    bool* shared, GFTextKey* key = nullptr);
/* gfSyntaxReadSharedAttr of a string value already taken: its text of length units (a
 * string value holds no zero unit). */
GFAttrValue* gfSyntaxSharedAttrOf(GFParseContext* context, int* error, int kind, int unit,
                                  bool* shared, const WCHAR* text, int32_t length,
                                  GFTextKey* key = nullptr);
/* An attribute value of an object statement read from the scanner: its string value as a
 * record of the kind and unit, a constant text read before answered by the record made
 * then (see gfSyntaxObjectAttrOf in syntax/constants.h). *error when no string follows. */
GFAttrValue* gfSyntaxReadObjectAttr(GFParseContext* context, int* error, int kind, int unit);
/* The record of the same kind and source text that attribute can be one with (attribute is
 * then freed), else attribute, kept for sharing when its kind shares. */
GFAttrValue* gfSyntaxShareAttr(GFParseContext* context, GFAttrValue* attribute);
/* gfSyntaxShareAttr of a record compiled from the text of key (given by the read of the
 * record's text): the text is not hashed again. */
GFAttrValue* gfSyntaxShareAttrKeyed(GFParseContext* context, GFAttrValue* attribute,
                                    const GFTextKey* key);
/* Whether the record is one the compile shares (kept for sharing by gfSyntaxShareAttr). */
bool gfSyntaxIsShared(GFParseContext* context, const GFAttrValue* attribute);
/* In one look-up: whether the display format is shared (*shared) and the first shared
 * format of its source text and of the value type (what sharing a format of that text and
 * type would answer), or NULL. */
GFAttrValue* gfSyntaxSharedFormat(GFParseContext* context, const GFAttrValue* format,
                                  int value_type, bool* shared);
/* A display format read as a shared record (a format of its text already made, perhaps of
 * another type: gfSyntaxReadSharedAttr answers it unmarked) answered as a record of its own
 * to type: the text read anew. A record that is not shared is answered as it is; NULL when
 * out of memory. */
GFAttrValue* gfSyntaxUnshareFormat(GFParseContext* context, GFAttrValue* format);
GFAttrValue* gfDeferAttr(GFParseContext* context, int kind);
void gfResolveDeferredAttrs(GFParseContext* context);

/* Control-level statements. */
[[nodiscard]] int gfParseGridform(GFParseContext* context);
[[nodiscard]] int gfParseSparse(GFParseContext* context);
[[nodiscard]] int gfParseData(GFParseContext* context);
[[nodiscard]] int gfParseHtmlGen(GFParseContext* context);
[[nodiscard]] int gfParseHtmlTable(GFParseContext* context);
[[nodiscard]] int gfParseGroup(GFParseContext* context);
/* The BY list "(" item [,] ... ")": column numbers 1 .. n or quoted expressions (kind 175).
 * A group (heap, group 0) of *count roots, or NULL on any bad item. */
GFAttrValue** gfSyntaxReadByList(GFParseContext* context, int16_t* count);
/* After a table statement: builds the control's symbol table for its columns, sets it into
 * the context and compiles the computed columns that compile already. 0, or 1 when out of
 * memory. */
[[nodiscard]] int gfTableSymbols(GFParseContext* context);
/* Compiles the computed columns' texts that compile with what is known now and declares
 * each such column as a computed field of its name (the rest wait for the resolution pass). */
void gfCompileComputedColumns(GFParseContext* context);
/* The texts that waited for the table: the gridform pointer, band colours and pointers,
 * the table columns' compute texts. Runs once (clears columns_pending first). */
void gfCompilePendingAttrs(GFParseContext* context);
void gfCompileBandPending(GFParseContext* context, GFBand* band);
/* Object index (rebuilt for a live control) and fresh object names. */
void gfRebuildObjectIndex(GFControl* control);
WCHAR* gfAssignObjectName(GFControl* control, GFObject* object, uint32_t* counter);

/* Links item into a doubly linked list that ascends by key, before the first entry whose
 * key is the same or higher (so a later item of one key stands before an earlier one).
 * from, when given, is an entry of the list: when its key is below item's, every entry up to
 * it is too, and the walk starts there (a definition lists its groups in level order, so the
 * entry linked last keeps linking all of them linear). */
template <class T>
void gfLinkAscending(T** head, T* item, int16_t T::*key, T* from = nullptr) {
  T* after = nullptr;
  T* before = *head;
  if (from && from->*key < item->*key) {
    after = from;
    before = from->next;
  }
  while (before && before->*key < item->*key) {
    after = before;
    before = before->next;
  }
  item->prev = after;
  item->next = before;
  if (after) after->next = item;
  else *head = item;
  if (before) before->prev = item;
}

/* The table statement (data/data.h has its parts and records). */
[[nodiscard]] int gfParseTable(GFParseContext* context);

/* Band statements and the band-name reader. */
[[nodiscard]] int gfParseDetail(GFParseContext* context);
[[nodiscard]] int gfParseHeader(GFParseContext* context, int32_t index);
[[nodiscard]] int gfParseFooter(GFParseContext* context);
[[nodiscard]] int gfParseSummary(GFParseContext* context);
GFBand* gfSyntaxReadBandName(GFParseContext* context, int* error);
/* The same, the name (lower-cased, length units) already taken. */
GFBand* gfSyntaxBandNamed(GFParseContext* context, const WCHAR* name, int* error);
GFBand* gfNewDetailBand(GFParseContext* context);
GFBand* gfNewFooterBand(GFParseContext* context);
GFBand* gfNewHeaderBand(GFParseContext* context);
GFBand* gfNewSummaryBand(GFParseContext* context);
GFBand* gfForegroundBand(GFParseContext* context);
GFBand* gfBackgroundBand(GFParseContext* context);
GFRichTextSettings* gfRichTextSettings(GFControl* control);

/* ---- Table statement ---------------------------------------------------------------------- */

/* Reads one column entry "(" ... ")" into a new column record (group 0); NULL on error. */
GFColumn* gfParseTableColumn(GFParseContext* context);
/* Reads an ARGUMENTS list; NULL on error. An empty list answers a list of count 0. */
GFArgDeclList* gfParseArguments(GFParseContext* context);
/* Reads a *.METHOD.ARGUMENTS list; NULL on error. */
GFUpdateArgList* gfParseUpdateArgs(GFParseContext* context);
/* Reads SQL (0) or SP (1) in any case; -1 for another or no word. */
[[nodiscard]] int gfParseUpdateMethodType(GFParseContext* context);
/* Sets entry index of the list to text (taking it over), growing the list to index + 1
 * entries; the count never shrinks. Answers the list, or NULL when out of memory or the
 * index is outside 0 .. 32766 (list unchanged). */
GFTextList* gfParseCrosstabData(GFParseContext* context, int32_t index, GFTextList* list,
                                WCHAR* text);
/* Copies text with each :name reference replaced by U+0100 and collects the references as
 * the table's arg_refs (NULL when none). NULL when out of memory or a reference is longer
 * than 255 characters. */
WCHAR* gfMarkRetrieveArgs(GFParseContext* context, GFTable* table, const WCHAR* text);
/* Binds each reference to the first declaration of its name (case ignored): 1 when every
 * reference is declared (or there are none), else 0. */
[[nodiscard]] int gfBindRetrieveArgs(GFParseContext* context, GFTable* table);
/* Gives every column-sourced argument the number of the last column whose database name
 * or name equals its column name exactly; 0 when none does. */
void gfBindUpdateArgColumns(GFTable* table, GFUpdateArgList* list);

/* ---- Statement support ------------------------------------------------------------- */

/* Places a finished object at the end of its band: widens the control's extent by the
 * right edge (plus the border's pixels), counts and indexes a named object. A NULL band
 * sets the syntax error. A name that an earlier object holds is replaced by a fresh
 * "name_n" (gfUniqueName), so the index finds the first object under the name as written. */
void gfAddObjectToBand(GFParseContext* context, GFBand* band, GFObject* object,
                       int32_t right_edge);
/* Rich-text Gridforms: a column object goes to the end of the input fields, a compute
 * object to the front of the computes; both are counted and indexed by name. 0, or 1 when
 * memory ran out (the lists stay as they were and the statement fails). */
[[nodiscard]] int gfAddRichTextColumn(GFParseContext* context, GFObject* object);
[[nodiscard]] int gfAddRichTextCompute(GFParseContext* context, GFObject* object);
/* One FONT.* attribute: -1 when the next name is no font keyword (pushed back), 0 on an
 * error, 1 when read. */
[[nodiscard]] int gfSyntaxReadFont(GFParseContext* context, GFFontRecord* font);
/* The earlier equal record (marked shared) or a copy of font in the control's heap. */
GFFontRecord* gfShareFontRecord(GFParseContext* context, const GFFontRecord* font);
/* The default display format of a value type (5 time, 3 datetime, else general), shared. */
GFAttrValue* gfDefaultFormatAttr(GFParseContext* context, int value_type);
/* Resolution pass: types the formats of the computes listed while reading (call it after
 * the deferred attributes are compiled). */
void gfResolveComputeFormats(GFParseContext* context);
/* Resolution pass: turns computed table columns into compute objects in their column
 * objects' places (next compute ids) and takes them out of the table. */
void gfComputedColumnsToObjects(GFParseContext* context);
/* Scans "name=\"expr\"|name=\"expr\"" into record (a new one when NULL); *error on a
 * scan failure. */
GFHtmlLink* gfParseLinkArgs(GFParseContext* context, int* error, const WCHAR* text,
                            GFHtmlLink* record);
/* NEST_ARGUMENTS: "(" ["(" "expr" ")" [","]]... ")"; NULL for "()" or on error. */
GFNestArguments* gfParseNestArguments(GFParseContext* context, int* error);
/* SLIDEUP words; 0, or 1 on an unknown word. */
[[nodiscard]] int gfSyntaxReadSlideUp(GFParseContext* context, int16_t* all_above, int16_t* directly_above);
/* Group readers: -1 when the next name is not the group's (pushed back), 0 error, 1 read. */
[[nodiscard]] int16_t gfSyntaxReadBackground(GFParseContext* context, GFBackgroundAttrs* background);
[[nodiscard]] int16_t gfSyntaxReadBrush(GFParseContext* context, GFBrushAttrs* brush);
[[nodiscard]] int16_t gfSyntaxReadPen(GFParseContext* context, GFPenAttrs* pen);
int gfSyntaxExpectComma(GFParseContext* context);
[[nodiscard]] int gfSyntaxExpectBar(GFParseContext* context);

/* The statement readers of the object types (their rows in attr_tables.h name them): 0
 * with *out the new object, or 1 (syntax error) and NULL. */
[[nodiscard]] int16_t gfParseColumn(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out);
[[nodiscard]] int16_t gfParseCompute(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out);
[[nodiscard]] int16_t gfParseText(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out);
/* The types that read their list, need a position and build their record from the rows
 * alone (bitmap, rectangle, roundrectangle, ellipse, groupbox, button). */
[[nodiscard]] int16_t gfParsePlainObject(GFParseContext* context, const GFObjectTypeDesc* type,
                                         GFObject** out);
[[nodiscard]] int16_t gfParseLine(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out);
[[nodiscard]] int16_t gfParseReport(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out);
[[nodiscard]] int16_t gfParseOle(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out);
[[nodiscard]] int16_t gfParseTableBlob(GFParseContext* context, const GFObjectTypeDesc* type,
                                       GFObject** out);
[[nodiscard]] int16_t gfParseCrosstab(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out);
[[nodiscard]] int16_t gfParseGraph(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out);
/* One graph text-part attribute: rest is the keyword after its prefix; reads "=" and the
 * value into attrs. 0, or 1 on an unknown rest or a bad value. */
[[nodiscard]] int16_t gfSyntaxReadDispAttr(GFParseContext* context, const WCHAR* rest, GFGraphTextAttrs* attrs);
/* The code table of a checkbox column: text TAB on / text TAB off [/ text TAB other],
 * every "/" inside the parts doubled; in the control's heap. */
/* export.xml(...): the templates and the template to use, kept on the control; 0 or 1. */
[[nodiscard]] int gfParseExportXml(GFParseContext* context);
WCHAR* gfCheckboxCodeTable(GFParseContext* context, const WCHAR* text, const WCHAR* on,
                           const WCHAR* off, const WCHAR* other);

/* Pixels a border style draws beyond the right edge of its object. */
int32_t gfBorderExtraPixels(int32_t border);

#endif
