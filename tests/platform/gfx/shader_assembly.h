#pragma once
#include <gtest/gtest.h>
#include <mojoshader/mojoshader.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gfx_test {

// Shader byte code from Direct3D 9 shader assembly, by MojoShader's
// assembler, with a constant table of the symbols; a refused source fails
// the test and gives no code.
inline std::vector<uint8_t> assemble(const std::string& source, const std::vector<MOJOSHADER_symbol>& symbols = {})
{
    const MOJOSHADER_parseData* data = MOJOSHADER_assemble(
        nullptr, source.c_str(), unsigned(source.size()), nullptr, 0, symbols.empty() ? nullptr : symbols.data(),
        unsigned(symbols.size()), nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::vector<uint8_t> code;
    if (data->error_count == 0)
        code.assign(data->output, data->output + data->output_len);
    else
        ADD_FAILURE() << data->errors[0].error;
    MOJOSHADER_freeParseData(data);
    return code;
}

} // namespace gfx_test
