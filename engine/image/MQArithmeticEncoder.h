// The adaptive binary arithmetic coder of bilevel-image coding (the MQ coder), encoder side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MQArithmeticEncoder {
public:
    // Room for `contexts` adaptive contexts, each starting at state 0 with MPS 0.
    explicit MQArithmeticEncoder(size_t contexts);

    void encode(uint32_t context, int bit);
    // Ends the code: the register is flushed and the 0xFF 0xAC end marker written.
    // Answers the coded bytes; the coder must not be used again.
    std::string finish();

private:
    void renormalise();
    void byteOut();

    // Per context: state index in the low 7 bits, MPS in the top bit.
    std::vector<uint8_t> m_contexts;
    uint32_t m_a = 0x8000;
    uint32_t m_c = 0;
    int m_ct = 12;
    // The first byte is a place holder before the code; finish() drops it.
    std::string m_out;
};
