// Libraries the client loads the first time it needs them rather than when it
// starts. Each comes with a module of the client's own: a shared object in the
// helper folder, linked the ordinary way against its library, that hands out
// one table of that library's functions. The table and the program's
// forwarders (functions of the same names that call through the table) are
// both generated from one list of names, and every type in them is the one the
// library's own header declares: the compiler checks each of them against that
// header, so nothing is declared by hand.
//
// A program chooses at link time: one with the target property
// TOLVANE_MODULES_ON_DEMAND links the forwarders, every other links the
// libraries themselves (tests, tools, benchmarks).
#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>

namespace Tolvane {

/// What loading a module gave.
struct ModuleLoad {
    bool loaded = false;
    /// The module's file, where it was looked for (empty when the program links the library itself).
    std::string path;
    /// The loader's reason, when it is not loaded.
    std::string why;
    /// The module's table (null when not loaded, or when the library is linked in).
    const void* table = nullptr;
};

/// What a program that links the library itself has: the library, always.
inline ModuleLoad LinkedIn()
{
    ModuleLoad load;
    load.loaded = true;
    return load;
}

/// What a module exports under its entry name: a function that gives its table.
using ModuleEntry = const void* (*)();

/// Loads the module `file` from the client's helper folder and takes its table
/// from the function `entry`; the table must begin with `version` (an unsigned),
/// or it belongs to another build and is refused. A loaded module stays loaded
/// for the rest of the run. Shows nothing: a failure is traced and given back.
ModuleLoad LoadHelperModule(const char* file, const char* entry, unsigned version);

/// The module's load, tried on the first call of a run (on any thread) and
/// kept; `Table` is the module's table type (TOLVANE_TABLE_MEMBERS).
template <typename Table>
const ModuleLoad& LoadModuleOnce(const char* file, const char* entry)
{
    static const ModuleLoad load = LoadHelperModule(file, entry, Table::kVersion);
    return load;
}

namespace OnDemand {

/// A version for a table from the text of its list, so that a module built
/// from another list is refused (FNV-1a).
constexpr unsigned TableVersion(const char* list)
{
    unsigned hash = 2166136261u;
    for (; *list != '\0'; ++list) hash = (hash ^ static_cast<unsigned char>(*list)) * 16777619u;
    return hash;
}

/// The parts of a function's type, from a pointer to it.
template <typename F>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    template <std::size_t I>
    using Arg = std::tuple_element_t<I, std::tuple<A...>>;
    static constexpr std::size_t kArity = sizeof...(A);
    static constexpr bool kVariadic = false;
};
template <typename R, typename... A>
struct Signature<R (*)(A..., ...)> {
    using Result = R;
    template <std::size_t I>
    using Arg = std::tuple_element_t<I, std::tuple<A...>>;
    static constexpr std::size_t kArity = sizeof...(A);
    static constexpr bool kVariadic = true;
};

/// The result of a call whose module could not be loaded: the failure the
/// library itself gives for a call it cannot carry out. Empty or zero unless a
/// library's forwarders say otherwise for one of its types.
template <typename R>
struct Unavailable {
    static R Value() { return R(); }
};
template <>
struct Unavailable<void> {
    static void Value() {}
};

/// The success flag a caller may pass (`bool* ok`) is cleared; other arguments are left alone.
inline void ClearSuccess(bool* ok)
{
    if (ok != nullptr) *ok = false;
}
template <typename T>
void ClearSuccess(const T&)
{
}

template <typename R, typename... A>
R Failed(const A&... args)
{
    (ClearSuccess(args), ...);
    return Unavailable<R>::Value();
}

}  // namespace OnDemand
}  // namespace Tolvane

// The generators, for a list written as LIST(FIXED, VARIADIC) with entries
// FIXED(name, number of arguments) and VARIADIC(name), expanded in the
// namespace that declares the names.

#define TOLVANE_TABLE_ENTRY_TEXT(...) (__VA_ARGS__)
#define TOLVANE_TABLE_TEXT_(...) #__VA_ARGS__
#define TOLVANE_TABLE_TEXT(...) TOLVANE_TABLE_TEXT_(__VA_ARGS__)
#define TOLVANE_TABLE_FIXED_MEMBER(name, arity) decltype(&name) call_##name;
#define TOLVANE_TABLE_VARIADIC_MEMBER(name) decltype(&name) call_##name;
#define TOLVANE_TABLE_FIXED_VALUE(name, arity) &name,
#define TOLVANE_TABLE_VARIADIC_VALUE(name) &name,

/// The members of a table of LIST's functions: its version (from the list's
/// text), then `call_<name>` for each, typed as its header declares it.
#define TOLVANE_TABLE_MEMBERS(LIST)                                                                             \
    static constexpr unsigned kVersion = ::Tolvane::OnDemand::TableVersion(                                     \
        TOLVANE_TABLE_TEXT(LIST(TOLVANE_TABLE_ENTRY_TEXT, TOLVANE_TABLE_ENTRY_TEXT)));                          \
    unsigned version;                                                                                           \
    LIST(TOLVANE_TABLE_FIXED_MEMBER, TOLVANE_TABLE_VARIADIC_MEMBER)

/// The module's entry `entry`, giving its Table filled with LIST's functions.
#define TOLVANE_MODULE_ENTRY(entry, Table, LIST)                                                                \
    extern "C" __attribute__((visibility("default"))) const void* entry()                                       \
    {                                                                                                           \
        static const Table table = {Table::kVersion,                                                            \
                                    LIST(TOLVANE_TABLE_FIXED_VALUE, TOLVANE_TABLE_VARIADIC_VALUE)};             \
        return &table;                                                                                          \
    }                                                                                                           \
    static_assert(std::is_same_v<decltype(&entry), ::Tolvane::ModuleEntry>);

#define TOLVANE_ON_DEMAND_SIGNATURE(name) ::Tolvane::OnDemand::Signature<decltype(&name)>
#define TOLVANE_ON_DEMAND_PARAMETERS_0(S)
#define TOLVANE_ON_DEMAND_PARAMETERS_1(S) S::Arg<0> a0
#define TOLVANE_ON_DEMAND_PARAMETERS_2(S) TOLVANE_ON_DEMAND_PARAMETERS_1(S), S::Arg<1> a1
#define TOLVANE_ON_DEMAND_PARAMETERS_3(S) TOLVANE_ON_DEMAND_PARAMETERS_2(S), S::Arg<2> a2
#define TOLVANE_ON_DEMAND_PARAMETERS_4(S) TOLVANE_ON_DEMAND_PARAMETERS_3(S), S::Arg<3> a3
#define TOLVANE_ON_DEMAND_ARGUMENTS_0
#define TOLVANE_ON_DEMAND_ARGUMENTS_1 a0
#define TOLVANE_ON_DEMAND_ARGUMENTS_2 a0, a1
#define TOLVANE_ON_DEMAND_ARGUMENTS_3 a0, a1, a2
#define TOLVANE_ON_DEMAND_ARGUMENTS_4 a0, a1, a2, a3

/// The forwarder of `name`, defined in the namespace that declares it: it calls
/// the table's `call_<name>` when `table()` gives a table, and fails as
/// Unavailable says when it gives none. Its parameter and result types are the header's.
#define TOLVANE_ON_DEMAND_FORWARDER(table, name, arity)                                                         \
    TOLVANE_ON_DEMAND_SIGNATURE(name)::Result(name)(                                                            \
        TOLVANE_ON_DEMAND_PARAMETERS_##arity(TOLVANE_ON_DEMAND_SIGNATURE(name)))                                \
    {                                                                                                           \
        static_assert(TOLVANE_ON_DEMAND_SIGNATURE(name)::kArity == arity &&                                     \
                          !TOLVANE_ON_DEMAND_SIGNATURE(name)::kVariadic,                                        \
                      #name " is listed with another number of arguments than its header declares");            \
        if (const auto* t = table()) return t->call_##name(TOLVANE_ON_DEMAND_ARGUMENTS_##arity);                \
        return ::Tolvane::OnDemand::Failed<TOLVANE_ON_DEMAND_SIGNATURE(name)::Result>(                          \
            TOLVANE_ON_DEMAND_ARGUMENTS_##arity);                                                               \
    }
