/* test_crosstab_retrieve.cpp - a crosstab Gridform's window while its rows come: a picture of
 * the window taken before the fetch paints in place of the rows (its table is the source
 * table meanwhile) and is gone afterwards; other Gridforms paint their rows throughout. */
#include "../data/sql_script.h"
#include "window_fixture.h"

namespace {

const COLORREF RED = 0x0000FF, BLUE = 0xFF0000;

struct CrosstabRetrieve : WindowTest, SqliteFile {
  CrosstabRetrieve() : SqliteFile("sales.db") {}
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);                      /* each test compiles its own */
    control = nullptr;
    execute({u"create table sales (region VARCHAR(10), amount INTEGER)",
             u"insert into sales values ('North', 3)", u"insert into sales values ('South', 4)"});
  }
};

std::u16string definition(const char16_t* processing, bool crosstab_object) {
  std::u16string text = std::u16string(u"release 9;\ngridform(processing=") + processing + u")\n" +
                        u"detail(height=20)\n"
                        u"table(column=(type=char(10) name=region dbname=\"region\")\n"
                        u" column=(type=number name=amount dbname=\"amount\")\n"
                        u" retrieve=\"select region, amount from sales\")\n";
  if (crosstab_object)
    text += u"crosstab(band=foreground columns=\"region\" rows=\"region\" "
            u"values=\"sum(amount for crosstab)\")\n";
  return text;
}

/* During the fetch the background turns blue and the window is painted at once: a crosstab
 * with its crosstab object shows the picture taken before (still red); every other Gridform
 * paints its own background. Afterwards the picture is gone and the window paints blue. */
TEST_F(CrosstabRetrieve, ThePictureStandsInForTheRowsWhileTheyCome) {
  struct Case {
    const char* what;
    const char16_t* processing;
    bool crosstab_object;
    bool picture;
  } cases[] = {
      {"a crosstab", u"4", true, true},
      {"a crosstab without its crosstab object", u"4", false, false},
      {"a grid holding a crosstab object", u"1", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (window) DestroyWindow(window);   /* the control goes with it */
    window = nullptr;
    control = nullptr;
    compile(definition(c.processing, c.crosstab_object).c_str());
    ASSERT_NE(create(), nullptr);
    set_connection(control, {u"SQLite", file.c_str()});
    control->background_color = RED;
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    ASSERT_EQ(qx_window_pixel(window, 150, 120), RED);

    int rows_seen = 0;
    bool held = false;
    COLORREF during = 0;
    action = [&](int code, const GFEventArgs*) -> intptr_t {
      if (code != GFN_RETRIEVEROW || rows_seen++) return 0;
      held = gfWindowState(control)->crosstab_picture != nullptr;
      control->background_color = BLUE;
      InvalidateRect(window, nullptr, TRUE);
      UpdateWindow(window);
      during = qx_window_pixel(window, 150, 120);
      return 0;
    };
    EXPECT_EQ(send(GFM_RETRIEVE, 1, 0), c.processing[0] == u'4' && c.crosstab_object ? 0 : 2);
    action = nullptr;
    EXPECT_EQ(rows_seen, 2);
    EXPECT_EQ(held, c.picture);
    EXPECT_EQ(during, c.picture ? RED : BLUE);
    EXPECT_EQ(gfWindowState(control)->crosstab_picture, nullptr);
    UpdateWindow(window);
    EXPECT_EQ(qx_window_pixel(window, 150, 120), BLUE);
  }
}

/* A retrieve that fails still gives the window its rows back. */
TEST_F(CrosstabRetrieve, AFailedRetrieveDropsThePicture) {
  compile(definition(u"4", true).c_str());
  ASSERT_NE(create(), nullptr);
  set_connection(control, {u"SQLite", file.c_str()});
  execute({u"drop table sales"});
  answers[GFN_DBERROR] = 1;               /* handled: no message box */
  EXPECT_EQ(send(GFM_RETRIEVE, 1, 0), -1);
  EXPECT_EQ(gfWindowState(control)->crosstab_picture, nullptr);
}

}  // namespace
