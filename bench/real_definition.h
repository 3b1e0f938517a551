/* real_definition.h - a large definition that holds what the repository's examples hold, in
 * their proportions: one table of twelve columns, then blocks of 20 column objects (most
 * with an edit style: edit, editmask, checkbox, drop-down list, radio buttons), 16 texts,
 * 3 computes with expressions, a line and a group, written as the examples write them.
 * Beside it, a definition of the same table where a quarter of the objects are computes
 * summing over group 1. bench_compile compiles both; make_definition writes them for
 * commands.sh. */
#ifndef QX_BENCH_REAL_DEFINITION_H
#define QX_BENCH_REAL_DEFINITION_H

#include <cstddef>
#include <cstdio>
#include <string>

/* The opening of both definitions: the release, the bands and the table of twelve columns. */
inline std::string definition_head() {
  return
      "$SXExport generated for the benchmark from the shapes of examples/\n"
      "release 9;\n"
      "gridform(units=0 processing=0 color=1073741824 print.documentname=\"Orders\")\n"
      "header(height=72 color=\"536870912\")\nsummary(height=80)\nfooter(height=0)\ndetail(height=84)\n"
      "table(column=(type=long updatewhereclause=yes key=yes name=order_id dbname=\"orders.order_id\")\n"
      "      column=(type=char(40) updatewhereclause=yes name=cust_name dbname=\"orders.cust_name\")\n"
      "      column=(type=decimal(2) updatewhereclause=yes name=amount dbname=\"orders.amount\")\n"
      "      column=(type=date updatewhereclause=yes name=ordered dbname=\"orders.ordered\")\n"
      "      column=(type=char(20) updatewhereclause=yes name=region dbname=\"orders.region\")\n"
      "      column=(type=char(30) updatewhereclause=yes name=city dbname=\"orders.city\")\n"
      "      column=(type=char(10) updatewhereclause=yes name=zip dbname=\"orders.zip\")\n"
      "      column=(type=char(20) updatewhereclause=yes name=phone dbname=\"orders.phone\")\n"
      "      column=(type=char(1) updatewhereclause=yes name=active dbname=\"orders.active\")\n"
      "      column=(type=char(2) updatewhereclause=yes name=state dbname=\"orders.state\")\n"
      "      column=(type=long updatewhereclause=yes name=qty dbname=\"orders.qty\")\n"
      "      column=(type=number updatewhereclause=yes name=price dbname=\"orders.price\")\n"
      "      retrieve=\"SELECT order_id, cust_name, amount, ordered, region, city, zip, phone, active, "
      "state, qty, price FROM orders WHERE region = :region ORDER BY region\"\n"
      "      update=\"orders\" updatewhere=1 updatekeyinplace=no\n"
      "      arguments=((\"region\", string)))\n";
}

/* The definition in UTF-8, grown block by block to at least bytes. */
inline std::string real_definition(size_t bytes) {
  std::string text = definition_head();
  static const char* const styles[] = {
      "edit.limit=40 edit.autoselect=yes",
      "editmask.mask=\"###,##0.00\" editmask.spin=yes",
      "edit.limit=30 edit.case=upper edit.required=yes",
      "editmask.mask=\"yyyy-mm-dd\"",
      "",
      "checkbox.text=\"Active\" checkbox.on=\"Y\" checkbox.off=\"N\" checkbox.threed=yes",
      "ddlb.limit=2 ddlb.allowedit=no ddlb.sorted=yes ddlb.vscrollbar=yes",
      "editmask.mask=\"(###) ###-####\" editmask.autoskip=yes",
      "radiobuttons.columns=3 radiobuttons.threed=yes",
      "edit.displayonly=yes",
  };
  static const char* const formats[] = {"[general]", "#,##0.00", "yyyy-mm-dd", "#,##0"};
  static const char* const expressions[] = {
      "sum(amount for group 1)", "zip + ' ' + city", "if(isnull(qty), 0, qty * price)",
  };
  const char* font = "font.face=\"Arial\" font.height=\"-10\" font.weight=\"400\"";
  const char* background = "background.mode=\"1\" background.color=\"536870912\"";
  char line[640];
  for (int block = 0; text.size() < bytes; block++) {
    std::snprintf(line, sizeof line,
                  "group(level=%d header.height=68 trailer.height=76 by=(\"region\") "
                  "header.color=\"15780518\" newpage=no)\n",
                  block + 1);
    text += line;
    for (int i = 0; i < 16; i++) {
      std::snprintf(line, sizeof line,
                    "text(band=header alignment=\"%d\" text=\"Label %d of %d\" border=\"0\" color=\"0\" "
                    "x=\"%d\" y=\"8\" height=\"64\" width=\"512\" name=t_%d_%d %s %s)\n",
                    i % 3, i, block, 37 + 40 * i, block, i, font, background);
      text += line;
    }
    for (int i = 0; i < 20; i++) {
      int id = i % 12 + 1;
      std::snprintf(line, sizeof line,
                    "column(band=detail id=%d alignment=\"%d\" tabsequence=%d border=\"%d\" color=\"0\" "
                    "x=\"%d\" y=\"8\" height=\"76\" width=\"512\" format=\"%s\" name=c_%d_%d %s %s %s)\n",
                    id, id == 3 ? 1 : 0, 10 * (i + 1), i % 2 ? 0 : 5, 37 + 40 * i, formats[i % 4], block, i,
                    styles[i % 10], font, background);
      text += line;
    }
    for (int i = 0; i < 3; i++) {
      std::snprintf(line, sizeof line,
                    "compute(band=%s name=k_%d_%d expression=\"%s\" format=\"#,##0.00\" alignment=\"1\" "
                    "x=\"571\" y=\"12\" height=\"56\" width=\"329\" %s %s)\n",
                    i == 0 ? "trailer.1" : "detail", block, i, expressions[i], font, background);
      text += line;
    }
    text += "line(band=summary x1=\"571\" y1=\"4\" x2=\"900\" y2=\"4\" pen.style=\"0\" pen.width=\"5\" "
            "pen.color=\"0\")\n";
  }
  return text;
}

/* The definition in UTF-8, grown to at least bytes by blocks of a group, 6 texts, 6 columns
 * and 4 computes of group totals of the kinds reports total (a column, a product, a
 * condition, a count), so that a quarter of the objects sum over group 1. */
inline std::string aggregate_definition(size_t bytes) {
  std::string text = definition_head();
  static const char* const totals[] = {
      "sum(amount for group 1)", "sum(qty * price for group 1)",
      "sum(if(active = 'Y', amount, 0) for group 1)", "sum(qty for group 1)",
  };
  const char* font = "font.face=\"Arial\" font.height=\"-10\" font.weight=\"400\"";
  char line[640];
  for (int block = 0; text.size() < bytes; block++) {
    std::snprintf(line, sizeof line,
                  "group(level=%d header.height=68 trailer.height=76 by=(\"region\") newpage=no)\n",
                  block + 1);
    text += line;
    for (int i = 0; i < 6; i++) {
      std::snprintf(line, sizeof line,
                    "text(band=header alignment=\"0\" text=\"Label %d of %d\" border=\"0\" color=\"0\" "
                    "x=\"%d\" y=\"8\" height=\"64\" width=\"512\" name=t_%d_%d %s)\n",
                    i, block, 37 + 40 * i, block, i, font);
      text += line;
    }
    for (int i = 0; i < 6; i++) {
      std::snprintf(line, sizeof line,
                    "column(band=detail id=%d alignment=\"0\" tabsequence=%d border=\"0\" color=\"0\" "
                    "x=\"%d\" y=\"8\" height=\"76\" width=\"512\" format=\"[general]\" name=c_%d_%d %s)\n",
                    i % 12 + 1, 10 * (i + 1), 37 + 40 * i, block, i, font);
      text += line;
    }
    for (int i = 0; i < 4; i++) {
      std::snprintf(line, sizeof line,
                    "compute(band=trailer.1 name=k_%d_%d expression=\"%s\" format=\"#,##0.00\" "
                    "alignment=\"1\" x=\"%d\" y=\"12\" height=\"56\" width=\"329\" %s)\n",
                    block, i, totals[i], 571 + 340 * i, font);
      text += line;
    }
  }
  return text;
}

#endif
