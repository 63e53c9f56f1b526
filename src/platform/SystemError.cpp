/*
 * Maps an errno value to a fixed Japanese sentence, grouping codes that mean the same to the user.
 */
#include "platform/SystemError.h"

#include <cerrno>

namespace Tolvane {
namespace Platform {

wxString WriteFailureReason(int error)
{
    switch (error) {
        case ENOSPC:
        case EDQUOT: return wxString::FromUTF8("ディスクの空き容量が足りません");
        case EROFS: return wxString::FromUTF8("読み取り専用のディスクです");
        case EACCES:
        case EPERM: return wxString::FromUTF8("書き込む権限がありません");
        case EFBIG: return wxString::FromUTF8("ファイルが大きすぎます");
        case ENOENT:
        case ENOTDIR: return wxString::FromUTF8("保存先のフォルダがありません");
        // Keeps the number visible for unlisted codes such as EIO, so a report can still be traced
        // to its cause.
        default: return wxString::Format(wxString::FromUTF8("システムのエラー番号 %d"), error);
    }
}

}  // namespace Platform
}  // namespace Tolvane
