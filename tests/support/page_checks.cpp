#include "tests/support/page_checks.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <png.h>

#include "test_config.h"
#include "tests/support/tool_run.h"

ParsedPage::ParsedPage(const std::string& bytes) {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) {
    error_ = "no parser";
    return;
  }
  xmlDocPtr document = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()),
                                         "page.html", nullptr, XML_PARSE_NONET);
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

PixelCounts CountPixels(const std::string& pngPath) {
  PixelCounts counts;
  png_image image {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, pngPath.c_str())) return counts;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return counts;
  }
  auto near = [](int value, int target) { return value >= target - 24 && value <= target + 24; };
  for (std::size_t at = 0; at + 2 < pixels.size(); at += 3) {
    int red = pixels[at], green = pixels[at + 1], blue = pixels[at + 2];
    ++counts.all;
    if (red < 245 || green < 245 || blue < 245) ++counts.notWhite;
    if (near(red, 0x3b) && near(green, 0x6e) && near(blue, 0xa5)) ++counts.barColoured;
  }
  return counts;
}

bool RenderPage(const std::string& htmlPath, const std::string& pngPath, std::string& messages) {
  ToolRun run = RunProgram(std::string(VTL_SOURCE_DIR) + "/scripts/screenshot",
                           {htmlPath, pngPath, "1000,1600"});
  messages = run.out + run.err;
  return run.exitStatus == 0;
}
