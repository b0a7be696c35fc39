/*
 * Builds perspective and orthographic projections for row vectors, mapping depth from near to far
 * onto 0 to 1. The aspect is height over width; any value of 0 or below is replaced by the screen
 * mode's, or by 1 when the mode reports no width.
 */
#include "graphics/projection_matrix.h"

#include "core/string_util.h"
#include "graphics/screen_settings.h"

namespace qz {
namespace {

constexpr float kDepthEpsilon = 0.0001f;

// The screen's height / width when the caller gives no usable aspect.
float ResolveAspect(float aspect) {
  if (aspect > 0.0f) return aspect;
  int width = 0;
  int height = 0;
  GetScreenModeSize(&width, &height);
  return width > 0 ? static_cast<float>(height) / static_cast<float>(width) : 1.0f;
}

}  // namespace

int MakePerspectiveMatrix(Matrix4x4* out, float fieldOfView, float nearZ, float farZ, float aspect) {
  if (out == nullptr) return -1;
  aspect = ResolveAspect(aspect);
  float sine = 0.0f;
  float cosine = 0.0f;
  SinCosFloat(fieldOfView * 0.5f, &sine, &cosine);
  // Planes closer than 0.0001 or a near-zero half-angle sine are refused before the divisions
  // below.
  if (AbsFloat(farZ - nearZ) < kDepthEpsilon || AbsFloat(sine) < kDepthEpsilon) return -1;

  const float cotangent = cosine / sine;
  const float q = farZ / (farZ - nearZ);
  *out = Matrix4x4{};
  // The horizontal scale is multiplied by height over width. Example: 60 degrees with aspect 0.75
  // gives a cotangent of 1.732 and m[0][0] of 1.299.
  out->m[0][0] = aspect * cotangent;
  out->m[1][1] = cotangent;
  out->m[2][2] = q;
  // Depth becomes q(z - near) with w = z, so z = near maps to 0 and z = far to 1.
  out->m[3][2] = -q * nearZ;
  out->m[2][3] = 1.0f;
  return 0;
}

int MakeOrthographicMatrix(Matrix4x4* out, float size, float nearZ, float farZ, float aspect) {
  if (out == nullptr) return -1;
  aspect = ResolveAspect(aspect);
  if (AbsFloat(nearZ - farZ) < kDepthEpsilon) return -1;

  // size is the view's height, and the width follows from it. Example: size 480 with aspect 0.75
  // gives 640.
  const float width = size / aspect;
  *out = Matrix4x4{};
  out->m[0][0] = 2.0f / width;
  out->m[1][1] = 2.0f / size;
  out->m[2][2] = 1.0f / (farZ - nearZ);
  // Depth becomes (z - near) / (far - near).
  out->m[3][2] = nearZ / (nearZ - farZ);
  out->m[3][3] = 1.0f;
  return 0;
}

}  // namespace qz
