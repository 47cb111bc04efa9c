// Drawings of element bodies and of the fixture's scene, compared with golden pictures.
#include "common/panelfixture.h"
#include "common/testutil.h"
#include "goldenimage.h"
#include "pagemodel/screen.h"
#include "platform/folders.h"
#include "renderharness.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// What a file gives a new graphic, which a body read from a file must state.
const std::string kNewGraphic =
    R"("flags":3,"bg_color":"00000000","st_color":"000000FF","fl_color":"80808080","fl2_color":"60606080")";
// It holds bare JSON members with no comma at either end, so a body that embeds it has to supply
// them. The caption's box covers y 0 to 20, and the bodies that use it start their outline at y
// 10, so the caption straddles the top edge.
const std::string kCaption =
    R"("caption":{"body":{"value":"Zone","font":"DejaVu Sans","size":12,"flags":0},"name":"Cap","type":"text",)"
    R"("x":10,"y":0,"width":60,"height":20,"depth":2})";

// `rest` must hold at least one member and no leading comma, or the braces enclose broken JSON.
// Bodies that need other flags or colours are written out whole instead, so no key appears twice.
std::string Graphic(const std::string& rest) { return "{" + kNewGraphic + "," + rest + "}"; }

// The scene drawn over white at the zoom, the page being `page` in page units.
QImage DrawScene(ESScene& scene, const PanelRect& page, float zoom) {
  // Sizes are cut to whole pixels: a page of 1024 x 768 at zoom 0.5 gives 512 x 384.
  QImage image(static_cast<int>(page.Width() * zoom), static_cast<int>(page.Height() * zoom),
               QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so without the fill the parts the scene leaves bare could
  // differ from run to run.
  image.fill(Qt::white);
  QPainter p(&image);
  scene.Draw(p, page, zoom);
  // The painter has to finish before the pixels are read; its destructor would run only after the
  // returned copy was made.
  p.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

void ExpectGolden(const QImage& image, const QString& name) { golden::Expect(image, name); }

TEST(Golden, GraphicBodies) {
  const struct {
    const char* name;
    std::string body;
    int w, h;
    // Null leaves the stroke mask as the body made it.
    const char* mask;
  } cases[] = {
      {"graphic_default", Graphic(R"("value":"")"), 200, 200, nullptr},
      {"graphic_edges_0005",
       Graphic(R"("value":"","radius":0,"points":[{"x":10,"y":10},{"x":150,"y":10},{"x":150,"y":100},{"x":10,"y":100}])"),
       170, 120, "5"},
      {"graphic_bar",
       Graphic(R"("value":"","n_corners":2,"radius":10,"points":[{"x":20,"y":20},{"x":120,"y":20}])"),
       150, 50, nullptr},
      {"graphic_gradient_ver",
       R"({"value":"","flags":3,"gradient":"ver","fl_color":"FF0000FF","fl2_color":"0000FFFF","st_color":"000000FF",)"
       R"("radius":16,"points":[{"x":0,"y":0},{"x":159,"y":0},{"x":159,"y":99},{"x":0,"y":99}]})",
       160, 100, nullptr},
      {"graphic_group_caption",
       R"({"value":"Zone","c_type":"left_top","flags":11,"s_type":"group","st_color":"404040FF",)"
       R"("fl_color":"E0E0E0FF","bg_color":"FFFFFFFF","radius":6,)" + kCaption +
           R"(,"points":[{"x":0,"y":10},{"x":180,"y":10},{"x":180,"y":110},{"x":0,"y":110}]})",
       190, 120, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case keeps earlier elements out of the drawing. It is declared before
    // the element, so the element is destroyed first.
    RenderHarness h;
    auto e = h.Make("graphic", c.body, 10, 10, c.w, c.h);
    if (c.mask)
      e->SetProperty("stroke_mask", c.mask, 0);
    // The element sits at 10, 10 and the page is 20 larger each way, so a 170 x 120 body is drawn
    // on 190 x 140 with a margin of 10 on every side, where strokes past its bounds would show.
    ExpectGolden(DrawScene(h.scene, PanelRect{0, 0, c.w + 20, c.h + 20}, 1.0f), c.name);
  }
}

TEST(Golden, OpaqueCaptionPartlyOutsideTheSourceRect) {
  RenderHarness h;
  auto e = h.Make("graphic",
                  R"({"value":"Zone","c_type":"left_top","flags":27,"bg_color":"FFFF00FF","fl_color":"A0C0E0FF",)"
                  R"("st_color":"000000FF","radius":0,)" + kCaption +
                      R"(,"points":[{"x":0,"y":10},{"x":180,"y":10},{"x":180,"y":110},{"x":0,"y":110}]})",
                  10, 10, 190, 120);
  ESObject* o = RenderHarness::Object(e.get());
  // Clipped on the left so that the caption box at the top-left is only partly shown.
  o->SetRect(e->GetDisplayRect(), PanelRect{40, 0, 2048, 2048}, PanelPoint{});
  // This proves the clip took hold before the picture is compared. The caption runs from x 10 to
  // 70, so a source rect starting at 40 cuts off its left half.
  ASSERT_GT(o->GetSourceRect().left, 0);
  ExpectGolden(DrawScene(h.scene, PanelRect{0, 0, 220, 150}, 1.0f), "graphic_opaque_caption_clipped");
}

TEST(Golden, Texts) {
  const struct {
    const char* name;
    // In these raw strings \r\n and \n remain JSON escapes, and the two kinds of line break are
    // mixed on purpose within one value. The spacing 0 case also changes the alignment, so it
    // differs from the other two in more than its spacing.
    std::string body;
  } cases[] = {
      {"text_one_line", R"({"value":"One line","font":"DejaVu Sans","size":18,"align":"center","r":0.2,"b":0.6})"},
      {"text_lines_spacing_1",
       R"({"value":"First\r\nSecond\nThird","font":"DejaVu Sans","size":14,"flags":4,"interLine":1,"al_vert":"top"})"},
      {"text_lines_spacing_11",
       R"({"value":"First\r\nSecond\nThird","font":"DejaVu Sans","size":14,"flags":4,"interLine":11,"al_vert":"top"})"},
      {"text_lines_spacing_0",
       R"({"value":"First\r\nSecond\nThird","font":"DejaVu Sans","size":14,"flags":4,"interLine":0,"align":"right"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderHarness h;
    auto e = h.Make("text", c.body, 10, 10, 160, 110);
    ExpectGolden(DrawScene(h.scene, PanelRect{0, 0, 180, 130}, 1.0f), c.name);
  }
}

TEST(Golden, FixtureMainPageWithSelection) {
  TempHome home;
  // The temporary home must exist first, so that the folders are worked out afresh under it.
  qxms::ResetFolders();
  QDir().mkpath(home.Path() + "res");
  // The pictures go into the new home's res folder before the screen is loaded and drawn from
  // them.
  for (const char* pic : {"knob.png", "output_down.png", "output_up.png", "touchpad.png"})
    QFile::copy(panelfixture::Folder() + "/" + pic, home.Path() + "res/" + pic);
  {
    RenderHarness h;
    auto screen = panelfixture::LoadLandscape(&h);
    ASSERT_NE(screen, nullptr);
    screen->ShowPage("Main_Page", QString(), QString());
    h.Settle();
    CElement* title = screen->FindElement("Title", "Main_Page", QString(), QString());
    ASSERT_NE(title, nullptr);
    // The click lands 2 units inside the title's top-left corner, and the next check makes sure it
    // selected the title and not another element.
    ASSERT_TRUE(h.scene.HitTestClick(title->GetVisibleRect().left + 2, title->GetVisibleRect().top + 2, false, 0));
    ASSERT_EQ(h.scene.GetSelected(), RenderHarness::Object(title));
    ASSERT_TRUE(h.scene.HitTestHover(100, 400, 0));  // the frame graphic's points
    ExpectGolden(DrawScene(h.scene, PanelRect{0, 0, 1024, 768}, 1.0f), "main_page_zoom_1");
    // The same scene, with its selection and hover unchanged, is drawn again at half size, so the
    // two pictures differ only by zoom.
    ExpectGolden(DrawScene(h.scene, PanelRect{0, 0, 1024, 768}, 0.5f), "main_page_zoom_0_5");
    screen.reset();
  }
  qxms::ResetFolders();
}

}  // namespace
