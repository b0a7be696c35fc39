// Lights, material, ambient colour and camera on the device. Everything is
// cached on the library side as well, so a device rebuild can send it again
// and the shader constants (kept in the shadow registers even while shaders
// are off) always match the fixed-function state.
#include "graphics/light_device.h"

#include <cmath>
#include <cstring>

#include "graphics/device_state_cache.h"
#include "graphics/device_state_internal.h"
#include "graphics/draw_target.h"
#include "graphics/matrix_settings.h"
#include "graphics/projection_matrix.h"
#include "graphics/shader_objects.h"
#include "graphics/vertex_batch.h"

namespace qz {
namespace {

// Shader constant registers of the lighting model.
constexpr int kAmbientConstant = 1;
constexpr int kMaterialVertexConstant = 11;
constexpr int kMaterialPixelConstant = 2;
constexpr int kShaderLightCount = 4;
// Each of the first four lights has 7 vertex registers: position, direction, diffuse, specular,
// the ambient product at offset 4, attenuation with squared range, and the cone. It has 3 pixel
// registers: diffuse, specular, and the ambient product at offset 2. Example: light 2 uses vertex
// registers 28 to 34 with its ambient product at 32, and pixel registers 15 to 17 with its ambient
// product at 17.
constexpr int kLightVertexConstant = 14;
constexpr int kLightVertexStride = 7;
constexpr int kLightVertexAmbientOffset = 4;
constexpr int kLightPixelConstant = 9;
constexpr int kLightPixelStride = 3;
constexpr int kLightPixelAmbientOffset = 2;
// Each light also has three booleans from register 4 on: enabled, has a position (point or spot),
// and is a spot.
constexpr int kLightBooleanConstant = 4;
constexpr int kLightBooleanStride = 3;

// The memcpy conversions below rely on these sizes being equal.
static_assert(sizeof(LightParameters) == sizeof(plat::D3DLIGHT9), "a light record holds a D3DLIGHT9");
static_assert(sizeof(MaterialSettings) == sizeof(plat::D3DMATERIAL9), "the material is a D3DMATERIAL9");

// Holds the light sent to each device index and whether it is enabled. highestEnabled bounds the
// loop that writes the ambient products. ambient is the ambient colour as red, green, blue, alpha
// floats.
struct DeviceLights {
  LightParameters lights[kDeviceLightCount];
  bool enabled[kDeviceLightCount];
  int highestEnabled;
  std::uint32_t ambientColor;
  float ambient[4];
};

DeviceLights gDeviceLights{};
CameraMatrices gCamera{};

plat::D3DLIGHT9 ToDeviceLight(const LightParameters& light) {
  plat::D3DLIGHT9 out;
  std::memcpy(&out, &light, sizeof(out));
  return out;
}

// Direction by the view's rotation only.
Vector3 RotateByView(const Vector3& v, const Matrix4x4& m) {
  // Only the upper 3x3 of the row-vector matrix is used, so the view's translation never moves a
  // direction.
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// The position is transformed with w 1 and the direction rotated with w 0. Both go into the first
// two registers of the light's block.
void UploadLightGeometry(int index, const LightParameters& light, const Matrix4x4& view) {
  Vector3 position;
  TransformVector3(&position, &light.position, &view);
  const Vector3 direction = RotateByView(light.direction, view);
  const float geometry[2][4] = {{position.x, position.y, position.z, 1.0f},
                                {direction.x, direction.y, direction.z, 0.0f}};
  SetVertexShaderConstants(kLightVertexConstant + kLightVertexStride * index, &geometry[0][0], 2);
}

void UploadLightConstants(int index, const LightParameters& light) {
  UploadLightGeometry(index, light, GetDrawSettings().viewMatrix);
  // theta and phi are whole cone angles, halved here for the cosines of the inner and outer half
  // angles. A zero gap between the cosines sends 0 instead of dividing by zero; for example, theta
  // equal to phi gives spread 0.
  const float halfTheta = light.theta * 0.5f;
  const float halfPhi = light.phi * 0.5f;
  const float cosTheta = std::cos(halfTheta);
  const float cosPhi = std::cos(halfPhi);
  const float spread = cosTheta - cosPhi;
  const float rest[4][4] = {
      {light.diffuse[0], light.diffuse[1], light.diffuse[2], light.diffuse[3]},
      {light.specular[0], light.specular[1], light.specular[2], light.specular[3]},
      {0.0f, 0.0f, 0.0f, 0.0f},  // the ambient product, written by the colour upload
      {light.attenuation0, light.attenuation1, light.attenuation2, light.range * light.range}};
  const int first = kLightVertexConstant + kLightVertexStride * index;
  // Diffuse and specular go to offsets 2 and 3, and attenuation to offset 5. Offset 4 is skipped
  // because UploadLightColorConstants writes the ambient product there.
  SetVertexShaderConstants(first + 2, &rest[0][0], 2);
  SetVertexShaderConstants(first + 5, &rest[3][0], 1);
  const float cone[4] = {cosTheta, cosPhi, spread != 0.0f ? 1.0f / spread : 0.0f, light.falloff};
  SetVertexShaderConstants(first + 6, cone, 1);
  // The pixel block takes the same diffuse and specular as its first two registers.
  SetPixelShaderConstants(kLightPixelConstant + kLightPixelStride * index, &rest[0][0], 2);
}

void UploadLightBooleans(int index) {
  const DeviceStateCache& cache = GetDeviceStateCache();
  plat::IDirect3DDevice9* device = CurrentDevice();
  // The booleans are written only while shaders are on, and only for the first four lights.
  if (cache.shadersOn == 0 || device == nullptr || index >= kShaderLightCount) return;
  const LightParameters& light = gDeviceLights.lights[index];
  const plat::BOOL flags[3] = {gDeviceLights.enabled[index] ? 1 : 0,
                               light.type == kLightPoint || light.type == kLightSpot ? 1 : 0,
                               light.type == kLightSpot ? 1 : 0};
  device->SetVertexShaderConstantB(static_cast<std::uint32_t>(kLightBooleanConstant + kLightBooleanStride * index),
                                   flags, 3);
}

// Packs the enabled lights of one type from device index `next`; returns the next free index.
int PackLightsOfType(int type, int next, bool force) {
  for (int slot = 0; slot < GetLightSlotEnd(); ++slot) {
    LightRecord* record = GetLightRecordAtSlot(slot);
    if (record == nullptr || record->light.type != type) continue;
    if (record->enabled == 0) {
      record->deviceIndex = -1;
      continue;
    }
    if (force || record->deviceIndex != next || record->changed != 0) {
      ApplyLightAndEnable(next, 1, &record->light);
    }
    record->deviceIndex = next;
    record->changed = 0;
    ++next;
  }
  return next;
}

}  // namespace

int ApplyLightsToDevice() {
  DrawSettingsBlock& settings = GetDrawSettings();
  // The lighting on or off state is applied on every call, even when no light changed.
  ApplyLightingState(settings.lightingOff == 0 ? 1 : 0);
  LightPacking& packing = GetLightPacking();
  if (settings.lightsChanged == 0 && packing.forceReapply == 0) return 0;
  const bool force = packing.forceReapply != 0;
  int next = 0;
  // Enabled lights are packed from device index 0 with all directional lights first, then spots,
  // then points. Example: directional A, point B and spot C get 0, 2 and 1.
  for (const int type : {kLightDirectional, kLightSpot, kLightPoint}) next = PackLightsOfType(type, next, force);
  // Indices used last time and now left over are disabled. Example: last index 5 and next 3
  // disable 3 and 4.
  for (int index = next; index < packing.lastDeviceIndex; ++index) ApplyLightEnable(index, 0);
  packing.nextDeviceIndex = next;
  packing.lastDeviceIndex = next;
  packing.forceReapply = 0;
  settings.lightsChanged = 0;
  return 0;
}

int ApplyLightToDevice(int index, const LightParameters* light) {
  plat::IDirect3DDevice9* device = CurrentDevice();
  if (device == nullptr || light == nullptr || index < 0) return -1;
  // The batch is flushed so queued vertices are drawn under the old light.
  FlushVertexBatch();
  // Indices from kDeviceLightCount up still reach the device but are not cached here.
  if (index < kDeviceLightCount) gDeviceLights.lights[index] = *light;
  if (index < kShaderLightCount) {
    UploadLightConstants(index, *light);
    UploadLightColorConstants();
    UploadLightBooleans(index);
  }
  const plat::D3DLIGHT9 deviceLight = ToDeviceLight(*light);
  return plat::FAILED(device->SetLight(static_cast<std::uint32_t>(index), &deviceLight)) ? -1 : 0;
}

int ApplyLightEnable(int index, int enable) {
  plat::IDirect3DDevice9* device = CurrentDevice();
  if (device == nullptr || index < 0) return -1;
  FlushVertexBatch();
  if (index < kDeviceLightCount) {
    gDeviceLights.enabled[index] = enable != 0;
    int& highest = gDeviceLights.highestEnabled;
    if (enable != 0 && index > highest) highest = index;
    // Disabling the highest light walks down to the next enabled one. The walk stops at 0 even if
    // light 0 is off, so readers still test each enabled flag.
    if (enable == 0 && index == highest) {
      while (highest > 0 && !gDeviceLights.enabled[highest]) --highest;
    }
    UploadLightColorConstants();
    UploadLightBooleans(index);
  }
  return plat::FAILED(device->LightEnable(static_cast<std::uint32_t>(index), enable != 0 ? 1 : 0)) ? -1 : 0;
}

int ApplyMaterial(const MaterialSettings* material) {
  plat::IDirect3DDevice9* device = CurrentDevice();
  if (device == nullptr || material == nullptr) return -1;
  DeviceStateCache& cache = GetDeviceStateCache();
  const bool force = GetLightPacking().forceReapply != 0 || cache.forceResend != 0;
  // A material equal byte for byte to the cached one is skipped unless a reapply or resend is
  // forced.
  if (!force && std::memcmp(&cache.material, material, sizeof(cache.material)) == 0) return 0;
  FlushVertexBatch();
  std::memcpy(&cache.material, material, sizeof(cache.material));
  const float constants[3][4] = {{material->diffuse[0], material->diffuse[1], material->diffuse[2], material->diffuse[3]},
                                 {material->specular[0], material->specular[1], material->specular[2],
                                  material->specular[3]},
                                 {material->power, 0.0f, 0.0f, 0.0f}};
  // Diffuse, specular and power fill three consecutive registers in both banks.
  SetVertexShaderConstants(kMaterialVertexConstant, &constants[0][0], 3);
  SetPixelShaderConstants(kMaterialPixelConstant, &constants[0][0], 3);
  // The global ambient and the per-light products use the material's ambient and emissive colours,
  // so they are recomputed.
  UploadLightColorConstants();
  return plat::FAILED(device->SetMaterial(&cache.material)) ? -1 : 0;
}

int ApplyAmbientColor(std::uint32_t color) {
  plat::IDirect3DDevice9* device = CurrentDevice();
  if (device == nullptr) return -1;
  gDeviceLights.ambientColor = color;
  // The colour is read as ARGB and stored as red, green, blue, alpha. Example: 0xFF804020 gives
  // about 0.502, 0.251, 0.125 and 1.0.
  const int shifts[4] = {16, 8, 0, 24};
  for (int channel = 0; channel < 4; ++channel) {
    gDeviceLights.ambient[channel] = static_cast<float>((color >> shifts[channel]) & 0xFFu) / 255.0f;
  }
  UploadLightColorConstants();
  return plat::FAILED(device->SetRenderState(plat::D3DRS_AMBIENT, color)) ? -1 : 0;
}

int UploadLightColorConstants() {
  UploadPendingShaderConstants();
  const plat::D3DMATERIAL9& material = GetDeviceStateCache().material;
  const float* materialAmbient = &material.Ambient.r;
  const float* emissive = &material.Emissive.r;
  float global[4];
  // The global term, per channel, is the ambient colour times the material's ambient plus its
  // emissive.
  for (int c = 0; c < 4; ++c) global[c] = gDeviceLights.ambient[c] * materialAmbient[c] + emissive[c];
  SetVertexShaderConstants(kAmbientConstant, global, 1);
  SetPixelShaderConstants(kAmbientConstant, global, 1);
  // Only registers inside the shadow banks: later lights have no product there.
  for (int index = 0; index <= gDeviceLights.highestEnabled && index < kDeviceLightCount; ++index) {
    if (!gDeviceLights.enabled[index]) continue;
    const LightParameters& light = gDeviceLights.lights[index];
    float product[4];
    for (int c = 0; c < 4; ++c) product[c] = light.ambient[c] * materialAmbient[c];
    const int vertexRegister = kLightVertexConstant + kLightVertexStride * index + kLightVertexAmbientOffset;
    const int pixelRegister = kLightPixelConstant + kLightPixelStride * index + kLightPixelAmbientOffset;
    if (vertexRegister < kVertexShaderConstantCount) SetVertexShaderConstants(vertexRegister, product, 1);
    if (pixelRegister < kPixelShaderConstantCount) SetPixelShaderConstants(pixelRegister, product, 1);
  }
  return 0;
}

// Sends the first four lights' positions and directions again in the given view's space. A null
// view does nothing.
void UploadViewSpaceLightConstants(const Matrix4x4* view) {
  if (view == nullptr) return;
  for (int index = 0; index < kShaderLightCount; ++index) {
    UploadLightGeometry(index, gDeviceLights.lights[index], *view);
  }
}

// Empties the light cache and the packing record to their zero state.
void ForgetDeviceLights() {
  gDeviceLights = DeviceLights{};
  GetLightPacking() = LightPacking{};
}

const LightParameters* GetDeviceLight(int index) {
  return index >= 0 && index < kDeviceLightCount ? &gDeviceLights.lights[index] : nullptr;
}

int IsDeviceLightEnabled(int index) {
  return index >= 0 && index < kDeviceLightCount && gDeviceLights.enabled[index] ? 1 : 0;
}

std::uint32_t GetAmbientColor() { return gDeviceLights.ambientColor; }

int RebuildProjectionMatrix() {
  DrawSettingsBlock& settings = GetDrawSettings();
  const int width = GetDrawTargetWidth();
  const int height = GetDrawTargetHeight();
  // Mode 2 leaves userProjection as the caller set it, so no aspect is needed. A zero width gives
  // 0, which the matrix builders replace with the screen's aspect.
  const float aspect = settings.projectionMode == 2 || width <= 0
                           ? 0.0f
                           : static_cast<float>(height) / static_cast<float>(width) * settings.aspectFactor;
  if (settings.projectionMode == 0) {
    MakePerspectiveMatrix(&settings.userProjection, settings.fieldOfView, settings.nearClip, settings.farClip, aspect);
  } else if (settings.projectionMode == 1) {
    MakeOrthographicMatrix(&settings.userProjection, settings.orthographicSize, settings.nearClip, settings.farClip,
                           aspect);
  }
  // In every mode, the matrix stored is userProjection: rebuilt for modes 0 and 1, unchanged
  // otherwise.
  const Matrix4x4 projection = settings.userProjection;
  return StoreProjectionMatrix(&projection);
}

int SetCameraClipDistances(float nearDistance, float farDistance) {
  DrawSettingsBlock& settings = GetDrawSettings();
  settings.nearClip = nearDistance;
  settings.farClip = farDistance;
  // The rebuild's result is not passed on; this always returns 0.
  RebuildProjectionMatrix();
  return 0;
}

int UsePerspectiveProjection(float fieldOfView) {
  DrawSettingsBlock& settings = GetDrawSettings();
  settings.projectionMode = 0;
  settings.fieldOfView = fieldOfView;
  RebuildProjectionMatrix();
  return 0;
}

int UseUserProjectionMatrix(const Matrix4x4* matrix) {
  if (matrix == nullptr) return -1;
  DrawSettingsBlock& settings = GetDrawSettings();
  settings.projectionMode = 2;
  settings.userProjection = *matrix;
  RebuildProjectionMatrix();
  return 0;
}

// Only raises the flag; RebuildCameraMatrices does the work the next time it is called.
void MarkCameraMatricesStale() { gCamera.stale = 1; }

int RebuildCameraMatrices() {
  if (gCamera.stale == 0) return 0;
  const DrawSettingsBlock& settings = GetDrawSettings();
  Matrix4x4 projected;
  MultiplyMatrix4(&projected, &settings.viewMatrix, &settings.projectionMatrix);
  // With row vectors the order is view, then projection, then the adjustment, with the world
  // matrix applied first for the full product.
  MultiplyMatrix4(&gCamera.viewProjection, &projected, &settings.projectionAdjustMatrix);
  MultiplyMatrix4(&gCamera.worldViewProjection, &GetDeviceStateCache().worldMatrix, &gCamera.viewProjection);
  const auto& v = settings.viewMatrix.m;
  // The columns of the view's rotation give the camera's right, up and forward axes in world
  // space.
  gCamera.right = {v[0][0], v[1][0], v[2][0]};
  gCamera.up = {v[0][1], v[1][1], v[2][1]};
  gCamera.forward = {v[0][2], v[1][2], v[2][2]};
  gCamera.stale = 0;
  return 0;
}

const CameraMatrices& GetCameraMatrices() { return gCamera; }

}  // namespace qz
