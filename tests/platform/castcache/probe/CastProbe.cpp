/*
 * Casts objects of its own classes at run time, counts the answers that differ from what the
 * language says, and hands out the entry point address its code is bound to, for a caller to
 * compare.
 */
#include "CastProbe.h"

#include <cxxabi.h>

namespace {

struct Node {
    virtual ~Node() = default;
};
struct Element : Node {
    int e = 1;
};
struct Text : Node {
    int t = 2;
};
struct Both : Element, Text {
    int b = 3;
};

// Opaque to the optimiser, so that each cast is made at run time.
Node* __attribute__((noinline)) asNode(Node* node)
{
    return node;
}

} // namespace

void* castProbeEntryPoint()
{
    return reinterpret_cast<void*>(&abi::__dynamic_cast);
}

int castProbeWrongAnswers()
{
    Element element;
    Text text;
    Both both;
    int wrong = 0;
    for (int round = 0; round < 3; ++round) {
        wrong += dynamic_cast<Element*>(asNode(&element)) != &element;
        wrong += dynamic_cast<Text*>(asNode(&element)) != nullptr;
        wrong += dynamic_cast<Text*>(asNode(&text)) != &text;
        // Both holds two Node subobjects, so the argument goes through Text to say which one is
        // meant.
        wrong += dynamic_cast<Both*>(asNode(static_cast<Text*>(&both))) != &both;
        wrong += dynamic_cast<Element*>(static_cast<Text*>(&both)) != static_cast<Element*>(&both);
    }
    return wrong;
}
