// Language packs from outside: any bytes read as a PE image and as pack
// tables without reading outside them, hanging or crashing.
#include <cstddef>
#include <cstdint>

#include "i18n/lcf.h"
#include "base/message_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvel;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (quint32 lcid : {1033u, 1049u}) {
        TLcf pack;
        if (pack.LoadImage(bytes, lcid) != 1) continue;
        int count = 0;
        const int* ids = MessageIds(&count);
        for (int i = 0; i < count; ++i) pack.GetResString(ids[i]);
        for (const char* name : {"TFORM2", "TFORM5", "TFORM", "TCUSTOMFORM"}) {
            const auto records = pack.ClassRecords(QString::fromLatin1(name), pack.iPropLangIndex());
            if (!records) continue;
            for (const TProp& p : *records)
                if (p.wTranslation.size() > bytes.size()) __builtin_trap();
        }
    }
    return 0;
}
