// Projection matrices: their default aspect is the screen's, which is why
// they live with the screen settings rather than with the plain matrix maths.
#pragma once

#include "core/matrix.h"

namespace qz {

// aspect is height / width; 0 or below takes the screen's. -1 for a near and
// far plane that meet (or a field of view of 0); out is then unchanged.
int MakePerspectiveMatrix(Matrix4x4* out, float fieldOfView, float nearZ, float farZ, float aspect);
int MakeOrthographicMatrix(Matrix4x4* out, float size, float nearZ, float farZ, float aspect);

}  // namespace qz
