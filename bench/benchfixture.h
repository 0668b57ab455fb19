#pragma once

#include <functional>
#include <vector>

// Fixtures that a benchmark program makes on first use and its benchmarks
// share. A function-local static would be destroyed after main() returns,
// after the application object: widgets, databases and sockets would then
// die without the Qt they were made with (a crash at exit). Every main()
// ends them with BenchFixture::endAll() while its application object stands,
// newest first, so a fixture built on another goes before it.
namespace BenchFixture {

inline std::vector<std::function<void()>> &enders()
{
    static std::vector<std::function<void()>> list;
    return list;
}

template <class T>
T *&instance()
{
    static T *held = nullptr;
    return held;
}

// The one T of the program, made by make() (which returns a new T) the first
// time it is asked for.
template <class T, class Make>
T &shared(Make make)
{
    T *&held = instance<T>();
    if (!held) {
        held = make();
        enders().push_back([] {
            delete instance<T>();
            instance<T>() = nullptr;
        });
    }
    return *held;
}

template <class T>
T &shared()
{
    return shared<T>([] { return new T; });
}

inline void endAll()
{
    while (!enders().empty()) {
        const std::function<void()> end = std::move(enders().back());
        enders().pop_back();
        end();
    }
}

} // namespace BenchFixture
