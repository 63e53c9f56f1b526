// The trace record's wire form as the viewer receives it from anyone who can
// write to the socket: a record it accepts is written out again the same way.
#include "FuzzSupport.h"

#include "platform/Platform.h"
#include "platform/ShownText.h"

using Tolvane::Platform::TraceRecord;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    TraceRecord record;
    if (!Tolvane::Platform::DecodeTraceRecord(datagram, record)) return 0;
    TraceRecord again;
    FUZZ_CHECK(Tolvane::Platform::DecodeTraceRecord(Tolvane::Platform::EncodeTraceRecord(record), again));
    FUZZ_CHECK(again.level == record.level && again.file == record.file && again.line == record.line &&
               again.function == record.function && again.component == record.component &&
               again.time == record.time && again.thread == record.thread && again.message == record.message);

    // What the viewer prints holds nothing that would drive a terminal.
    const wxString shown = Tolvane::VisibleEscapes(record.message);
    for (wxUniChar c : shown) {
        const auto v = c.GetValue();
        FUZZ_CHECK(v == '\n' || v == '\r' || v == '\t' || (v >= 0x20 && v != 0x7F && (v < 0x80 || v > 0x9F)));
        FUZZ_CHECK(v != 0x202E && v != 0x2066 && !(v >= 0xD800 && v <= 0xDFFF));
    }
    return 0;
}
