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

struct PixelCounts {
  std::size_t all = 0;
  std::size_t notWhite = 0;
  std::size_t barColoured = 0;  // near the bars' blue, #3b6ea5
};

// Counts the pixels of a PNG file; all is 0 when it cannot be read.
PixelCounts CountPixels(const std::string& pngPath);

// Renders an HTML file to a PNG file with scripts/screenshot; the script's messages on failure.
bool RenderPage(const std::string& htmlPath, const std::string& pngPath, std::string& messages);

