// Reads arbitrary bytes as a page from outside: the reader must end on any input, admit a page
// only within every bound it was given, write back a page that it admits again when read once
// more, and the plain-text view must end on the same input too.
#include "shared/ui/pagereader.h"
#include "shared/ui/pageshape.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool within(const pagereader::Counts &c, const pagereader::Limits &l)
{
    return c.depth <= l.maxDepth && c.tableDepth <= l.maxTableDepth && c.elements <= l.maxElements
           && c.attributes <= l.maxAttributes && c.cells <= l.maxCells && c.layoutWork <= l.maxLayoutWork
           && c.characters <= l.maxCharacters && c.textWork <= l.maxTextWork && c.pictures <= l.maxPictures
           && c.room <= l.maxRoom && c.matching <= l.maxMatching && c.lines <= l.maxLines && c.written <= l.maxInput && c.fonts <= l.maxFonts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Small bounds, so that the fuzzer reaches each of them with short inputs.
    static const pagereader::Limits limits{4096, 12, 3, 200, 400, 60, 600, 2000, 400000, 4, 20000, 3000, 2000, 20};
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const pagereader::Page page = pagereader::read(html, limits);
    if (page.refusal.isEmpty()) {
        if (page.html.isEmpty() || !within(page.counts, limits))
            std::abort();
        // What was written back holds only what was counted: read again, it holds no more
        // elements, tables or pictures.
        const pagereader::Page again = pagereader::read(page.html, pagereader::DefaultLimits);
        if (!again.refusal.isEmpty() || again.counts.tableDepth > page.counts.tableDepth
            || again.counts.pictures > page.counts.pictures || again.counts.depth > page.counts.depth + 1)
            std::abort();
    } else if (!page.html.isEmpty()) {
        std::abort();
    }
    const QString text = pageText(html);
    if (text.size() > MaxText + 200)
        std::abort();
    return 0;
}
