#include "engine/render/shader_cache.h"

KX_DTI_DEFINE(rShaderCache, cResource, 0, 0)

rShaderCache::rShaderCache() = default;

rShaderCache::~rShaderCache() = default;
