// Reading the summary pages as a reader's tools do: parsed strictly as XML (libxml2), and
// rendered by headless Chromium to a picture whose pixels are counted (libpng).
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ParsedPage {
 public:
  // Parses bytes as XML without fetching anything; ok() false when they are not well-formed.
  explicit ParsedPage(const std::string& bytes);

  bool ok() const { return document_ != nullptr; }
  const std::string& error() const { return error_; }

  // The string values (text content, or attribute values) of the nodes an XPath expression
  // selects, in document order; the prefix h stands for XHTML elements, s for SVG elements.
  std::vector<std::string> Texts(const std::string& xpath) const;

 private:
  struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
  };
  std::unique_ptr<xmlDoc, DocumentFree> document_;
  std::string error_;
};

// A name as a summary page shows it: the text shown (in a chart, or isolated in a <bdi> of the
// text), the whole name (from its tooltip; the text itself where it is whole), and the width in
// ems it may take (a chart's name column, or the page's room for a name).
struct ShownName {
  std::string shown;
  std::string whole;
  double maxEms = 0;
};
std::vector<ShownName> ShownNames(const ParsedPage& page);

// Expects of every name of a page that it fits its width (by EstimatedWidth) and is its whole
// name, or the start of it followed by an ellipsis with the whole name in its tooltip.
void ExpectNamesFitAndKeepTheirStart(const ParsedPage& page);

struct PixelCounts {
  std::size_t all = 0;
  std::size_t notWhite = 0;
  std::size_t barColoured = 0;  // near the bars' blue, #3b6ea5
};

// Counts the pixels of a PNG file; all is 0 when it cannot be read.
PixelCounts CountPixels(const std::string& pngPath);

// Renders an HTML file to a PNG file with scripts/screenshot; the script's messages on failure.
bool RenderPage(const std::string& htmlPath, const std::string& pngPath, std::string& messages);

// A box on the rendered window, in CSS pixels from its top left corner.
struct ScreenBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// The top left corner of a character on the rendered window.
struct ScreenPoint {
  double left = 0;
  double top = 0;
};

// A name of a bar chart as Chromium lays it out: the drawn text, its first character, and its
// column, from the left edge of the drawing to the start of the name's bar.
struct LaidOutName {
  ScreenBox text;
  ScreenBox firstCharacter;
  double columnLeft = 0;
  double columnRight = 0;
};

// A summary page as headless Chromium lays it out in the window RenderPage draws (1000 by 1600
// CSS pixels), measured by a script added to a copy of the page (the page has none).
struct PageLayout {
  std::vector<LaidOutName> chartNames;  // in the order of the page
  // Where each character (code point) of each teacher's cell of the top teachers is drawn.
  std::vector<std::vector<ScreenPoint>> teacherCells;
  double height = 0;  // of the whole page
};
bool LayOutPage(const std::string& htmlPath, PageLayout& layout, std::string& messages);

// The pixels of a PNG file within box that are dark, as text is drawn (every channel below 128).
std::size_t CountDarkPixels(const std::string& pngPath, const ScreenBox& box);

