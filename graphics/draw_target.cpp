// Draw target selection and clearing on both paths. Selecting a target also
// points the 3D camera straight at it.
#include "graphics/draw_target.h"

#include "core/call_trace.h"
#include "core/matrix.h"
#include "core/window_state.h"
#include "graphics/device_state_cache.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_settings_block.h"
#include "graphics/graph_handles.h"
#include "graphics/mask_screen.h"
#include "graphics/graphics_state.h"
#include "graphics/pending_draw_state.h"
#include "graphics/projection_matrix.h"
#include "graphics/render_surfaces.h"
#include "graphics/screen_mode_change.h"
#include "graphics/screen_present.h"
#include "graphics/vertex_batch.h"

namespace qz {
namespace {

// The tangent of 30 degrees: the camera sees the target's height at a 60
// degree field of view.
constexpr float kTanHalfFieldOfView = 0.57735026f;
// 60 degrees in radians, the angle whose half has the tangent above.
constexpr float kFieldOfView = 1.0471976f;
// The near plane sits at a tenth of the camera distance.
constexpr float kNearClipFactor = 0.1f;
// Depth is kept up to 20000 units past the target plane.
constexpr float kFarClipBeyondTarget = 20000.0f;

// The size of the current target and whether a depth surface is bound with it. The size carries
// over from call to call and changes only when a graph or the back or front screen is selected.
struct DrawTargetState {
  int width;
  int height;
  bool hasDepth;  // a depth surface was set with the render target
};

DrawTargetState gTarget{};

// Screen targets are -2 to -5. A valid graph handle is tested before this.
bool IsScreenTarget(int target) { return target <= -2 && target >= -5; }

const GraphTextureTile* FirstTile(const GraphRecord* graph) {
  if (graph == nullptr || graph->image == nullptr || graph->image->tileCount <= 0) return nullptr;
  return graph->image->tiles;
}

// The shared depth buffer may serve a graph only if it is at least as wide and as tall as the
// graph. If GetDesc fails, it counts as not fitting.
bool FitsDepthBuffer(const GraphicsState& state, const GraphRecord* graph) {
  if (state.depthBuffer == nullptr) return false;
  plat::D3DSURFACE_DESC desc{};
  if (state.depthBuffer->GetDesc(&desc) != plat::D3D_OK) return false;
  return graph->width <= static_cast<int>(desc.Width) && graph->height <= static_cast<int>(desc.Height);
}

// Leaving a multisampled graph: its samples are resolved into its texture.
void ResolvePreviousTarget(GraphicsState& state, int previous) {
  // When the previous target is a screen, an invalid handle or a graph with no tiles, there is
  // nothing to resolve.
  const GraphTextureTile* tile = IsValidGraphHandle(previous) != 0 ? FirstTile(GetGraphRecord(previous)) : nullptr;
  if (tile == nullptr || tile->multiSampleSurface == nullptr) return;
  // Copies the multisampled surface into the tile's texture surface, so the texture holds what was
  // drawn into it.
  state.device->StretchRect(tile->multiSampleSurface, nullptr, tile->surface, nullptr, plat::D3DTEXF_NONE);
}

void PointDeviceAtTarget(GraphicsState& state, const GraphRecord* graph) {
  plat::IDirect3DSurface9* renderTarget = nullptr;
  plat::IDirect3DSurface9* depth = nullptr;
  // A graph uses its own depth surface first, then the shared buffer if that fits, and otherwise
  // none. Screens always use the shared buffer.
  if (const GraphTextureTile* tile = FirstTile(graph); tile != nullptr) {
    renderTarget = GraphRenderSurface(*tile);
    depth = tile->depthSurface != nullptr ? tile->depthSurface
            : FitsDepthBuffer(state, graph) ? state.depthBuffer
                                            : nullptr;
  } else {
    renderTarget = ScreenRenderSurface(state);
    depth = state.depthBuffer;
  }
  // The open scene is ended before the render target and depth surface are switched.
  EndDeviceScene();
  SetDeviceRenderTarget(renderTarget);
  state.device->SetDepthStencilSurface(depth);
  // ClearDrawTarget uses this flag to decide whether to clear the z buffer.
  gTarget.hasDepth = depth != nullptr;
}

// World identity, the viewport matrix of the target and its inverse, and a
// perspective camera at the distance where the target fills the view.
void ResetCameraForTarget(bool onDevice) {
  DrawSettingsBlock& settings = GetDrawSettings();
  const float width = static_cast<float>(gTarget.width);
  const float height = static_cast<float>(gTarget.height);
  const float centreX = width * 0.5f;
  const float centreY = height * 0.5f;
  Matrix4x4 identity{};
  MakeIdentityMatrix(&identity);
  MakeViewportMatrix(&settings.viewportMatrix, centreX, centreY, width, height);
  InvertMatrix4(&settings.inverseViewportMatrix, &settings.viewportMatrix);
  // This is the camera distance at which half the target height fills half the field of view.
  // Example: height 480 gives 240 / 0.57735, about 415.7, so the near plane is about 41.6 and the
  // far plane about 20415.7. An odd height is halved with integer division.
  const float distance = static_cast<float>(gTarget.height / 2) / kTanHalfFieldOfView;
  const Vector3 eye{centreX, centreY, -distance};
  // The camera looks along +z at the target's centre, so the plane z = 0 lines up with the
  // target's pixels.
  const Vector3 lookAt{centreX, centreY, -distance + 1.0f};
  const Vector3 up{0.0f, 1.0f, 0.0f};
  MakeLookAtMatrix(&settings.viewMatrix, &eye, &lookAt, &up);
  settings.projectionMode = 0;
  settings.fieldOfView = kFieldOfView;
  settings.nearClip = distance * kNearClipFactor;
  settings.farClip = distance + kFarClipBeyondTarget;
  MakePerspectiveMatrix(&settings.projectionMatrix, settings.fieldOfView, settings.nearClip, settings.farClip,
                        width > 0.0f ? height / width * settings.aspectFactor : 0.0f);
  settings.cameraDerivedMatrices = 1;
  // On the software path the matrices are computed and stored but never sent to a device.
  if (!onDevice) return;
  SetWorldMatrix(&identity);
  SetViewMatrixToDevice(&settings.viewMatrix);
  SendAdjustedProjectionToDevice(settings);
  settings.viewApplied = 1;
}

}  // namespace

int SelectDrawTarget(int target) {
  RecordCall("SelectDrawTarget");
  GraphicsState& state = GetGraphicsState();
  // Returns -1 when graphics have not started, before any state is touched.
  if (state.started == 0) return -1;
  EnsureScreenReady();
  GraphRecord* graph = nullptr;
  if (IsValidGraphHandle(target) != 0) {
    graph = GetGraphRecord(target);
    // A graph without an image, or one not created drawable, is refused and the current target is
    // kept.
    if (graph->image == nullptr || graph->image->request.drawable == 0) return -1;
  } else if (!IsScreenTarget(target)) {
    return -1;
  }
  DrawSettingsBlock& settings = GetDrawSettings();
  const bool onDevice = OnHardwarePath(state);
  if (onDevice) {
    DeviceStateCache& cache = GetDeviceStateCache();
    // Pending texture or blend changes, or a forced resend, flush the batch while the old target
    // is still bound. Both dirty flags are then raised so the state is sent again for the new
    // target.
    if (cache.pending.textureDirty != 0 || cache.pending.blendDirty != 0 || cache.forceResend != 0) {
      FlushVertexBatch();
      cache.pending.textureDirty = 1;
      cache.pending.blendDirty = 1;
    }
    // This must run before settings.drawTarget is overwritten, because it reads the target being
    // left.
    ResolvePreviousTarget(state, settings.drawTarget);
    PointDeviceAtTarget(state, graph);
  } else {
    // On the software path every screen target from -2 to -5 draws into the back screen image.
    state.softwareDrawTarget = graph != nullptr ? &graph->softView : &state.screenImages[kBackScreenImage];
  }
  settings.drawTarget = target;
  FollowDrawTargetWithMask();
  // Selecting the front screen starts the timer whose procedure presents the screen periodically.
  if (target == kFrontScreen) StartScreenRefreshTimer();

  // Screen targets other than the back and front screens keep the previous size.
  const int previousWidth = gTarget.width;
  const int previousHeight = gTarget.height;
  if (graph != nullptr) {
    gTarget.width = graph->width;
    gTarget.height = graph->height;
  } else if (target == kBackScreen || target == kFrontScreen) {
    gTarget.width = state.screenWidth;
    gTarget.height = state.screenHeight;
  }
  // Keeping the same size keeps the program's clip rectangle; a change resets the clip to the
  // whole target. Example: going from a 640x480 screen to a 256x256 graph clips to 0,0,256,256.
  if (gTarget.width == previousWidth && gTarget.height == previousHeight) {
    SetClipRectangle(settings.clipLeft, settings.clipTop, settings.clipRight, settings.clipBottom);
  } else {
    SetClipRectangle(0, 0, gTarget.width, gTarget.height);
  }
  ResetCameraForTarget(onDevice);
  return 0;
}

int GetDrawTarget() { return GetDrawSettings().drawTarget; }
int GetDrawTargetWidth() { return gTarget.width; }
int GetDrawTargetHeight() { return gTarget.height; }

int ClearDrawTarget(const plat::WinRect* rect) {
  // A rectangle with a negative left or top is ignored, and the whole target is cleared.
  if (rect != nullptr && (rect->left < 0 || rect->top < 0)) rect = nullptr;
  GraphicsState& state = GetGraphicsState();
  const WindowSettings& window = GetWindowSystemState().settings;
  // On the software path the mask is lifted while the image is filled with the window's background
  // colour, packed into the image's own pixel format.
  if (!OnHardwarePath(state)) {
    LiftMaskForClear(1);
    MEMIMG* image = state.softwareDrawTarget;
    if (image != nullptr && IsMemImgValid(image) != 0) {
      const Rect area = rect != nullptr ? Rect{rect->left, rect->top, rect->right, rect->bottom} : Rect{};
      FillMemImgArea(image, rect != nullptr ? &area : nullptr,
                     PackColorByDescriptor(image->block->colorDesc, window.backgroundRed, window.backgroundGreen,
                                           window.backgroundBlue, 0));
    }
    LiftMaskForClear(0);
    return 0;
  }
  // A lost device (any result other than D3D_OK) returns 0 without clearing.
  if (state.device->TestCooperativeLevel() != plat::D3D_OK) return 0;
  FlushVertexBatch();
  EndDeviceScene();
  LiftMaskForClear(1);
  // The viewport is widened to the whole target so the clip cannot limit the clear. It is set back
  // from the clip rectangle once the clear is done.
  const DeviceViewport whole{0, 0, gTarget.width, gTarget.height, 0.0f, 1.0f};
  SetDeviceViewport(&whole);
  const plat::D3DRECT area = rect != nullptr ? plat::D3DRECT{rect->left, rect->top, rect->right, rect->bottom}
                                             : plat::D3DRECT{};
  // Depth is cleared to 1.0 only when a depth surface is bound; the alpha of the clear colour is
  // 0.
  const std::uint32_t flags = plat::D3DCLEAR_TARGET | (gTarget.hasDepth ? plat::D3DCLEAR_ZBUFFER : 0u);
  state.device->Clear(rect != nullptr ? 1 : 0, rect != nullptr ? &area : nullptr, flags,
                      plat::D3DCOLOR_ARGB(0, window.backgroundRed, window.backgroundGreen, window.backgroundBlue),
                      1.0f, 0);
  LiftMaskForClear(0);
  const DrawSettingsBlock& settings = GetDrawSettings();
  SetViewportFromRect(settings.clipLeft, settings.clipTop, settings.clipRight, settings.clipBottom);
  return 0;
}

}  // namespace qz
