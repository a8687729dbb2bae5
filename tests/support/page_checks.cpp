/*
 * Reads summary pages as readers' tools do: ParsedPage parses bytes strictly as XML and answers
 * XPath queries, ShownNames pairs each displayed name with its whole name and allowed width, and
 * ExpectNamesFitAndKeepTheirStart checks those pairs. Pictures drawn by scripts/screenshot are
 * read through ReadRgb by the pixel counters. LayOutPage adds a measuring script to a copy of a
 * page, runs headless Chromium in the same window and parses the numbers it prints, so its boxes
 * can be looked up in a matching picture with CountDarkPixels.
 */
#include "tests/support/page_checks.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "reports/markup_text.h"
#include "reports/svg_chart.h"
#include "test_config.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

ParsedPage::ParsedPage(const std::string& bytes) {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) {
    error_ = "no parser";
    return;
  }
  // XML_PARSE_NONET stops the parser from fetching anything over the network, such as external
  // DTDs.
  xmlDocPtr document = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()),
                                         "page.html", nullptr, XML_PARSE_NONET);
  // A document returned while the context marks the input not well-formed is freed and treated as
  // a failure, so ok() holds only for strictly well-formed bytes.
  if (document == nullptr || !context->wellFormed) {
    const xmlError* error = xmlCtxtGetLastError(context);
    error_ = error != nullptr && error->message != nullptr
                 ? "line " + std::to_string(error->line) + ": " + error->message
                 : "not well-formed";
    if (document != nullptr) xmlFreeDoc(document);
  } else {
    document_.reset(document);
  }
  xmlFreeParserCtxt(context);
}

std::vector<std::string> ParsedPage::Texts(const std::string& xpath) const {
  std::vector<std::string> texts;
  if (!document_) return texts;
  // XHTML and SVG elements sit in namespaces, which XPath name tests without a registered prefix
  // never match.
  xmlXPathContextPtr context = xmlXPathNewContext(document_.get());
  xmlXPathRegisterNs(context, BAD_CAST "h", BAD_CAST "http://www.w3.org/1999/xhtml");
  xmlXPathRegisterNs(context, BAD_CAST "s", BAD_CAST "http://www.w3.org/2000/svg");
  xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
  if (result != nullptr && result->nodesetval != nullptr) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
      texts.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
      xmlFree(text);
    }
  }
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return texts;
}

std::vector<ShownName> ShownNames(const ParsedPage& page) {
  std::vector<ShownName> names;
  // Chart names: the bar's title is "<whole name>: <value>".
  std::vector<std::string> shown = page.Texts("//s:text[@class='name']");
  // The three lists are paired by index, which assumes every name text shares its parent with
  // exactly one title and one value text.
  std::vector<std::string> titles = page.Texts("//s:text[@class='name']/../s:title");
  std::vector<std::string> values = page.Texts("//s:text[@class='name']/../s:text[@class='value']");
  for (std::size_t i = 0; i < shown.size(); ++i) {
    std::string whole;
    // Title "Room A: 12" with value "12" has 10 characters; dropping the value and ": " leaves the
    // first 6, "Room A". A title not ending this way leaves whole empty.
    if (i < titles.size() && i < values.size() && titles[i].ends_with(": " + values[i])) {
      whole = titles[i].substr(0, titles[i].size() - values[i].size() - 2);
    }
    names.push_back({shown[i], whole, BarNameEms()});
  }
  // Names in the text, each in a <bdi>: a login or a machine in half the room of a school.
  auto add = [&](const std::string& bdi, double maxEms) {
    // Cut names carry the whole name in a title attribute; both lists follow document order and
    // are paired by index.
    std::vector<std::string> cut = page.Texts(bdi + "[@title]");
    std::vector<std::string> wholes = page.Texts(bdi + "[@title]/@title");
    for (std::size_t i = 0; i < cut.size(); ++i) {
      names.push_back({cut[i], i < wholes.size() ? wholes[i] : "", maxEms});
    }
    for (const std::string& text : page.Texts(bdi + "[not(@title)]")) {
      names.push_back({text, text, maxEms});
    }
  };
  const std::string teacherCell = "//h:table[@id='top-teachers']/h:tbody/h:tr/h:td[2]";
  add(teacherCell + "/h:bdi", 20);
  // This leaves out each <bdi> directly inside a second cell of a top-teachers table, so the names
  // checked at 20 ems above are not checked again at 40.
  add("//h:bdi[not(parent::h:td[count(preceding-sibling::h:td) = 1]"
      "[ancestor::h:table[@id='top-teachers']])]",
      40);
  return names;
}

void ExpectNamesFitAndKeepTheirStart(const ParsedPage& page) {
  const std::string ellipsis = "\xE2\x80\xA6";
  for (const ShownName& name : ShownNames(page)) {
    EXPECT_LE(EstimatedWidth(name.shown), name.maxEms) << name.shown;
    // A name ending in the ellipsis counts as cut: what precedes it must be non-empty, a byte
    // prefix of the whole name, and shorter than it.
    if (name.shown.ends_with(ellipsis)) {
      std::string start = name.shown.substr(0, name.shown.size() - ellipsis.size());
      EXPECT_FALSE(start.empty()) << name.whole.substr(0, 100);
      EXPECT_TRUE(name.whole.starts_with(start))
          << name.shown << " is not the start of " << name.whole.substr(0, 100);
      EXPECT_GT(name.whole.size(), start.size()) << name.shown;
    } else {
      // An uncut name must equal its whole name, so a chart name whose title yielded none fails
      // here.
      EXPECT_EQ(name.shown, name.whole);
    }
  }
}

namespace {

// The pixels of a PNG file as RGB bytes, row by row; empty when it cannot be read.
std::vector<png_byte> ReadRgb(const std::string& pngPath, std::size_t& width) {
  std::vector<png_byte> pixels;
  png_image image {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, pngPath.c_str())) return pixels;
  image.format = PNG_FORMAT_RGB;
  // With RGB format and a row stride of 0 below, the buffer holds width times height times 3
  // packed bytes.
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    pixels.clear();
  }
  // After a failed finish width is still set while pixels is empty, so CountDarkPixels finds a
  // height of 0 and counts nothing.
  width = image.width;
  return pixels;
}

// Measures what LayOutPage reports and writes it into the page as the text of a <pre>, for
// Chromium's --dump-dom to print. Numbers only, so that the dump's escaping changes nothing.
constexpr const char* kLayoutScript = R"(<script>
(function () {
  var out = [];
  function box(r) { return [r.left, r.top, r.right, r.bottom].join(' '); }
  document.querySelectorAll('svg text.name').forEach(function (text) {
    var node = text.firstChild;
    if (!node) return;
    var svg = text.ownerSVGElement, drawing = svg.getBoundingClientRect();
    var scale = drawing.width / svg.viewBox.baseVal.width;
    var bar = text.parentNode.querySelector('rect');
    var first = document.createRange();
    first.setStart(node, 0);
    first.setEnd(node, String.fromCodePoint(node.data.codePointAt(0)).length);
    out.push(['N', box(text.getBoundingClientRect()), box(first.getBoundingClientRect()),
              drawing.left, drawing.left + bar.x.baseVal.value * scale].join(' '));
  });
  document.querySelectorAll('#top-teachers tbody td:nth-child(2)').forEach(function (cell) {
    var line = ['T'];
    var walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      for (var i = 0; i < node.data.length;) {
        var length = String.fromCodePoint(node.data.codePointAt(i)).length;
        var range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + length);
        var rect = range.getBoundingClientRect();
        line.push(rect.left, rect.top);
        i += length;
      }
    }
    out.push(line.join(' '));
  });
  out.push('H ' + document.documentElement.scrollHeight);
  var pre = document.createElement('pre');
  pre.id = 'vtl-layout';
  pre.textContent = out.join('\n');
  document.body.appendChild(pre);
})();
</script>
)";

}  // namespace

PixelCounts CountPixels(const std::string& pngPath) {
  PixelCounts counts;
  std::size_t width = 0;
  std::vector<png_byte> pixels = ReadRgb(pngPath, width);
  // Each channel may be up to 24 away from the bar blue: (64, 112, 160) is 5, 2 and 5 from (59,
  // 110, 165) and counts.
  auto near = [](int value, int target) { return value >= target - 24 && value <= target + 24; };
  for (std::size_t at = 0; at + 2 < pixels.size(); at += 3) {
    int red = pixels[at], green = pixels[at + 1], blue = pixels[at + 2];
    ++counts.all;
    if (red < 245 || green < 245 || blue < 245) ++counts.notWhite;
    if (near(red, 0x3b) && near(green, 0x6e) && near(blue, 0xa5)) ++counts.barColoured;
  }
  return counts;
}

std::size_t CountDarkPixels(const std::string& pngPath, const ScreenBox& box) {
  std::size_t width = 0;
  std::vector<png_byte> pixels = ReadRgb(pngPath, width);
  // A width of 0 means an unreadable file, and the check also keeps the division below from
  // dividing by zero.
  if (width == 0) return 0;
  const std::size_t height = pixels.size() / 3 / width;
  // Edges are rounded outwards and clamped to the picture: left 10.4 and right 12.2 cover columns
  // 10, 11 and 12, and a negative top starts at row 0.
  auto clamp = [](double value, std::size_t limit) {
    return static_cast<std::size_t>(std::clamp(value, 0.0, static_cast<double>(limit)));
  };
  std::size_t dark = 0;
  for (std::size_t y = clamp(std::floor(box.top), height); y < clamp(std::ceil(box.bottom), height);
       ++y) {
    for (std::size_t x = clamp(std::floor(box.left), width);
         x < clamp(std::ceil(box.right), width); ++x) {
      const png_byte* pixel = &pixels[(y * width + x) * 3];
      if (pixel[0] < 128 && pixel[1] < 128 && pixel[2] < 128) ++dark;
    }
  }
  return dark;
}

bool RenderPage(const std::string& htmlPath, const std::string& pngPath, std::string& messages) {
  // This window size matches LayOutPage's, so the boxes it measures line up with the picture.
  ToolRun run = RunProgram(std::string(VTL_SOURCE_DIR) + "/scripts/screenshot",
                           {htmlPath, pngPath, "1000,1600"});
  messages = run.out + run.err;
  return run.exitStatus == 0;
}

bool LayOutPage(const std::string& htmlPath, PageLayout& layout, std::string& messages) {
  // Reset first, so every failed return leaves an empty layout.
  layout = {};
  std::string page = ReadFileBytes(htmlPath);
  // Inserted before the last </body>, the script runs once the page's content has been parsed.
  std::size_t end = page.rfind("</body>");
  if (end == std::string::npos) {
    messages = "no </body> in " + htmlPath;
    return false;
  }
  TempDir work;
  page.insert(end, kLayoutScript);
  if (!WriteFileBytes(work / "page.html", page)) {
    messages = "cannot write " + work / "page.html";
    return false;
  }
  // Chromium as scripts/screenshot runs it, in the same window, printing the document instead.
  const std::string chromium =
      "chrome=$(command -v chromium || command -v chromium-browser) && exec \"$chrome\" \"$@\"";
  // sh -c takes "chromium" as $0 and the rest as "$@", which exec hands to whichever of chromium
  // or chromium-browser is found first.
  ToolRun run = RunProgram(
      "/bin/sh",
      {"-c", chromium, "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
       "--no-first-run", "--disable-background-networking", "--disable-component-update",
       "--disable-sync", "--user-data-dir=" + work / "profile", "--hide-scrollbars",
       "--window-size=1000,1600", "--dump-dom", "file://" + work / "page.html"},
      {}, "", 120);
  const std::string open = "<pre id=\"vtl-layout\">";
  std::size_t from = run.out.find(open);
  std::size_t to = run.out.find("</pre>", from);
  if (run.exitStatus != 0 || from == std::string::npos || to == std::string::npos) {
    messages = "chromium printed no layout (exit status " + std::to_string(run.exitStatus) +
               "): " + run.err.substr(0, 2000);
    return false;
  }
  // Each line starts with its kind: N carries ten numbers for one chart name, T left and top pairs
  // for one teacher cell, H the page height; other kinds are skipped.
  std::istringstream lines(run.out.substr(from + open.size(), to - from - open.size()));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "N") {
      LaidOutName name;
      fields >> name.text.left >> name.text.top >> name.text.right >> name.text.bottom >>
          name.firstCharacter.left >> name.firstCharacter.top >> name.firstCharacter.right >>
          name.firstCharacter.bottom >> name.columnLeft >> name.columnRight;
      layout.chartNames.push_back(name);
    } else if (kind == "T") {
      std::vector<ScreenPoint> characters;
      // Pairs are read until extraction fails, giving one point per code point the script
      // measured.
      for (ScreenPoint at; fields >> at.left >> at.top;) characters.push_back(at);
      layout.teacherCells.push_back(characters);
    } else if (kind == "H") {
      fields >> layout.height;
    }
  }
  return true;
}
