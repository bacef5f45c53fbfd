// Fuzz target for the rich-text reader (libFuzzer): any bytes, read as UTF-8 or as
// Latin-1 text, go through the plain-text conversion and through the reader with a
// handler that keeps every run, and must come back without a crash, a hang or a leak.
// scripts/fuzz-rtf builds it with clang under AddressSanitizer and runs it.

#include "foundation/RtfCodec.h"

#include <cstddef>
#include <cstdint>

namespace {
class Sink : public RtfHandler {
public:
    void text(const QString &text, const RtfTextFormat &) override { chars += text.size(); }
    void paragraphEnd(RtfAlignment) override { ++chars; }
    void lineBreak() override { ++chars; }
    qsizetype chars = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const qsizetype n = qsizetype(size);
    // The text a column holds: read as UTF-8, and byte for byte so that every \'hh and
    // high byte reaches the reader too.
    for (const QString &text : {QString::fromUtf8(bytes, n), QString::fromLatin1(bytes, n)}) {
        const QString doc = LooksLikeRtf(text) ? text : QStringLiteral("{\\rtf1 ") + text;
        (void)RtfToPlainText(doc);
        Sink sink;
        RtfReader reader;
        reader.read(doc, sink);
    }
    return 0;
}
