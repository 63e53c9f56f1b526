/*
 * Turns the argument list into one request to run, answer or refuse, without printing or exiting
 * itself. Arguments are read from left to right and the first one that settles the outcome ends
 * the reading: "--help --bogus" answers, "--bogus --help" refuses.
 */
#include "app/CommandLine.h"

namespace Tolvane {

namespace {

constexpr const char* kProgram = "TolvaneStandaloneClient";

std::string Usage()
{
    return std::string("使い方: ") + kProgram +
           " [アドレス]\n"
           "\n"
           "Tolvane 認証システムで保護された Web サイトへシングルサインオンします。\n"
           "アドレスを指定すると、メイン画面に入力して移動したときと同じように、そのアドレスへすぐに移動します。\n"
           "\n"
           "  -h, --help     この説明を表示して終了します\n"
           "  -v, --version  バージョンを表示して終了します\n";
}

// Puts the reason ahead of the usage text, so the user sees both.
CommandLineRequest Refuse(const std::string& why)
{
    CommandLineRequest r;
    r.action = CommandLineRequest::Action::Refuse;
    r.text = std::string(kProgram) + ": " + why + "\n" + Usage();
    return r;
}

}  // namespace

CommandLineRequest ReadCommandLine(const std::vector<std::string>& args)
{
    CommandLineRequest request;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            // Only the first "--" is dropped; after it "-x", or even another "--", is taken as an
            // address.
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            request.action = CommandLineRequest::Action::Answer;
            request.text = Usage();
            return request;
        } else if (!optionsEnded && (arg == "--version" || arg == "-v")) {
            request.action = CommandLineRequest::Action::Answer;
            request.text = std::string(kProgram) + " " + TOLVANE_VERSION + "\n";
            // A lone "-" is too short to count as an option and becomes the address.
            return request;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // An empty address can stand for "none yet" because empty arguments are refused below.
            return Refuse("不明なオプションです: " + arg);
        } else if (!request.address.empty()) {
            return Refuse("アドレスは一つだけ指定してください: " + arg);
        } else if (arg.empty()) {
            return Refuse("アドレスが空です");
        } else {
            request.address = arg;
        }
    }
    return request;
}

}  // namespace Tolvane
