// The memo in front of dynamic_cast, linked the way the executables that run the engine are:
// every cast must answer what the language says, the first time and every later time, whichever
// objects, subobjects and threads come in between, and the casts a shared library makes must
// reach it as this executable's own do.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CastProbe.h"

namespace {

struct Base {
    virtual ~Base() = default;
    int b = 1;
};
struct Left : Base {
    int l = 2;
};
struct Right : Base {
    int r = 3;
};
// Base twice, once under each side.
struct Both : Left, Right {
    int both = 4;
};
struct Other : Base {
    int o = 5;
};

struct Shared {
    virtual ~Shared() = default;
    int s = 6;
};
struct VLeft : virtual Shared {
    int vl = 7;
};
struct VRight : virtual Shared {
    int vr = 8;
};
// One Shared, reached from both sides.
struct Diamond : VLeft, VRight {
    int d = 9;
};

struct Mixin {
    virtual ~Mixin() = default;
};
// Mixin is a private base: no cast from outside may reach it.
struct Hidden : Base, private Mixin {
    Mixin* mixin() { return this; }
};

// Casts `this` while the derived part is not built yet, and once it is.
struct Probe;
struct Early {
    Early();
    virtual ~Early() = default;
    Probe* seenInConstructor = nullptr;
};
struct Probe : Early {
    int p = 10;
};
Early::Early()
{
    seenInConstructor = dynamic_cast<Probe*>(this);
}

// Each cast twice in a row: the second time it is answered from the memo.
#define EXPECT_CAST(cast, expected)                                                                                    \
    do {                                                                                                               \
        auto first = (cast);                                                                                           \
        auto again = (cast);                                                                                           \
        EXPECT_EQ(first, expected);                                                                                    \
        EXPECT_EQ(again, expected);                                                                                    \
    } while (0)

// Runs every case; the caller runs it again, so that each key meets the entries others left.
void castEverything()
{
    Both both;
    Left* left = &both;
    Right* right = &both;
    Base* baseViaLeft = left;
    Base* baseViaRight = right;
    EXPECT_CAST(dynamic_cast<Both*>(baseViaLeft), &both);
    EXPECT_CAST(dynamic_cast<Both*>(baseViaRight), &both);
    EXPECT_CAST(dynamic_cast<Right*>(baseViaLeft), right);
    EXPECT_CAST(dynamic_cast<Left*>(baseViaRight), left);
    EXPECT_CAST(dynamic_cast<Right*>(left), right);
    EXPECT_CAST(dynamic_cast<Other*>(baseViaLeft), nullptr);

    // The same source type at the same call site, objects of two types in turn.
    Left plainLeft;
    Other other;
    Base* objects[] = {&plainLeft, &other, baseViaLeft, &other, &plainLeft};
    Left* expectedLeft[] = {&plainLeft, nullptr, left, nullptr, &plainLeft};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_CAST(dynamic_cast<Left*>(objects[i]), expectedLeft[i]);
    }

    Diamond diamond;
    Shared* shared = &diamond;
    EXPECT_CAST(dynamic_cast<Diamond*>(shared), &diamond);
    EXPECT_CAST(dynamic_cast<VRight*>(shared), static_cast<VRight*>(&diamond));
    EXPECT_CAST(dynamic_cast<VRight*>(static_cast<VLeft*>(&diamond)), static_cast<VRight*>(&diamond));
    VLeft lone;
    EXPECT_CAST(dynamic_cast<VRight*>(static_cast<Shared*>(&lone)), nullptr);
    EXPECT_CAST(dynamic_cast<VLeft*>(static_cast<Shared*>(&lone)), &lone);

    Hidden hidden;
    EXPECT_CAST(dynamic_cast<Hidden*>(hidden.mixin()), nullptr);
    EXPECT_CAST(dynamic_cast<Mixin*>(static_cast<Base*>(&hidden)), nullptr);
    EXPECT_CAST(dynamic_cast<Hidden*>(static_cast<Base*>(&hidden)), &hidden);

    Probe probe;
    EXPECT_EQ(probe.seenInConstructor, nullptr);
    EXPECT_CAST(dynamic_cast<Probe*>(static_cast<Early*>(&probe)), &probe);

    Base* none = nullptr;
    EXPECT_CAST(dynamic_cast<Left*>(none), nullptr);
}

TEST(DynamicCastCache, EveryCastAnswersAsTheLanguageSaysAgainAndAgain)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        castEverything();
    }
}

std::string realPath(const char* path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? std::string(resolved) : std::string();
}

// The loader binds a library's calls to the first definition in the global search order: this
// executable's, not the C++ runtime's, which the memo reaches as the next one.
TEST(DynamicCastCache, LibrariesCallsReachTheMemo)
{
    void* global = dlsym(RTLD_DEFAULT, "__dynamic_cast");
    ASSERT_NE(global, nullptr);
    Dl_info where{};
    ASSERT_NE(dladdr(global, &where), 0);
    EXPECT_EQ(realPath(where.dli_fname), realPath("/proc/self/exe"));

    void* runtimeLibrary = dlopen("libstdc++.so.6", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(runtimeLibrary, nullptr);
    void* runtime = dlsym(runtimeLibrary, "__dynamic_cast");
    dlclose(runtimeLibrary);
    ASSERT_NE(runtime, nullptr);
    EXPECT_NE(global, runtime);
    EXPECT_EQ(castProbeEntryPoint(), global);
}

// The library's casts and this executable's meet in the one entry and answer right.
TEST(DynamicCastCache, LibrariesCastsAnswerRightBesideOurs)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(castProbeWrongAnswers(), 0);
        castEverything();
    }
}

TEST(DynamicCastCache, ThreadsCastSideBySide)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int round = 0; round < 50; ++round) {
                castEverything();
                EXPECT_EQ(castProbeWrongAnswers(), 0);
            }
        });
    for (std::thread& t : threads)
        t.join();
}

} // namespace
