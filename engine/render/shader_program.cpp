#include "engine/render/shader_program.h"

#include <algorithm>
#include <new>

#include "engine/core/memory/allocator.h"
#include "engine/render/shader_system.h"

namespace nDraw {

ShaderProgram* ShaderProgram::create(std::span<const uint32_t> bindings, std::span<const uint32_t> objects)
{
    const size_t bytes = sizeof(ShaderProgram) + (bindings.size() + objects.size()) * sizeof(uint32_t);
    void* block = sShader2::DTI().getAllocator()->allocate(uint32_t(bytes), 16);
    if (!block)
        return nullptr;
    auto* program = new (block) ShaderProgram;
    auto* words = reinterpret_cast<uint32_t*>(program + 1);
    program->mpBindings = words;
    program->mpObjects = words + bindings.size();
    program->mObjectNum = uint32_t(objects.size());
    std::copy(bindings.begin(), bindings.end(), program->mpBindings);
    std::copy(objects.begin(), objects.end(), program->mpObjects);
    return program;
}

void ShaderProgram::destroy(ShaderProgram* program)
{
    if (!program)
        return;
    program->~ShaderProgram();
    sShader2::DTI().getAllocator()->free(program);
}

} // namespace nDraw
