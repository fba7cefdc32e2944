/*
 * Builds five text files into the program's read-only data and hands each out as a string_view.
 * FCT_EMBED has the assembler place a file's bytes between a _begin and an _end label and declares
 * both labels to C++; Between turns such a pair into a view. Nothing is read or copied at run
 * time, so the views stay valid for the whole run.
 */
#include "report/web_assets.h"

// Each file is assembled into the read-only data between two symbols; the
// build passes their paths (FCT_WEB_*), and re-compiles this file when one
// changes.
#define FCT_EMBED(symbol, path)                                                                    \
    asm(".section .rodata\n"                                                                       \
        ".global " #symbol "_begin\n" #symbol "_begin:\n"                                          \
        ".incbin \"" path "\"\n"                                                                   \
        ".global " #symbol "_end\n" #symbol "_end:\n"                                              \
        ".previous\n");                                                                            \
    extern "C" const char symbol##_begin[];                                                        \
    extern "C" const char symbol##_end[];

FCT_EMBED(fct_web_vega, FCT_WEB_VEGA)
FCT_EMBED(fct_web_vega_lite, FCT_WEB_VEGA_LITE)
FCT_EMBED(fct_web_vega_embed, FCT_WEB_VEGA_EMBED)
FCT_EMBED(fct_web_page_js, FCT_WEB_PAGE_JS)
FCT_EMBED(fct_web_page_css, FCT_WEB_PAGE_CSS)

namespace fctreport
{
namespace
{

// The length is the distance between the two labels, as .incbin adds no terminating zero: a file
// of 120 bytes gives a view of 120, an empty file an empty view.
std::string_view Between(const char *begin, const char *end)
{
    return {begin, static_cast<std::size_t>(end - begin)};
}

} // namespace

std::string_view VegaScript()
{
    return Between(fct_web_vega_begin, fct_web_vega_end);
}
std::string_view VegaLiteScript()
{
    return Between(fct_web_vega_lite_begin, fct_web_vega_lite_end);
}
std::string_view VegaEmbedScript()
{
    return Between(fct_web_vega_embed_begin, fct_web_vega_embed_end);
}
std::string_view PageScript()
{
    return Between(fct_web_page_js_begin, fct_web_page_js_end);
}
std::string_view PageStyle()
{
    return Between(fct_web_page_css_begin, fct_web_page_css_end);
}

} // namespace fctreport
