// Lights, material, camera, matrices and fog as the stand-in device receives
// them: checked through its state snapshot and call counts, across a device
// rebuild too.
#include "graphics/light_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/device_state_cache.h"
#include "graphics/draw_settings_block.h"
#include "graphics/draw_shapes.h"
#include "graphics/draw_target.h"
#include "graphics/fog_settings.h"
#include "graphics/graph_test_fixture.h"
#include "graphics/matrix_settings.h"
#include "graphics/projection_matrix.h"
#include "graphics/screen_mode_change.h"
#include "graphics/vertex_batch.h"

namespace {

class LightDevice : public qz::testing::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    Start();
    // A fatal failure here makes gtest skip the test body, since every test below needs hardware
    // 3D on and the back screen selected as the draw target.
    ASSERT_EQ(qz::GetGraphicsState().hardware3DOn, 1);
    qz::SelectDrawTarget(qz::kBackScreen);
  }
  // If the query fails, the failure is logged as a non-fatal expectation and a zero-filled
  // snapshot comes back, so the caller's checks still run and fail on the empty values.
  static plat::D3D9StateSnapshot Snapshot() {
    plat::D3D9StateSnapshot snapshot{};
    EXPECT_TRUE(plat::GetD3D9StateSnapshot(qz::GetGraphicsState().device, &snapshot));
    return snapshot;
  }
  // Searches the snapshot's index and light pairs and returns 0 when no light is set at that
  // index.
  static int DeviceLightType(const plat::D3D9StateSnapshot& snapshot, std::uint32_t index) {
    for (const auto& [at, light] : snapshot.lights) {
      if (at == index) return static_cast<int>(light.Type);
    }
    return 0;
  }
  // Returns true only if the index is in the device's enabled list, so a light that was set but
  // switched off reports false.
  static bool Enabled(const plat::D3D9StateSnapshot& snapshot, std::uint32_t index) {
    for (std::uint32_t at : snapshot.enabledLights) {
      if (at == index) return true;
    }
    return false;
  }
  // Compares all 16 entries within 1e-5 and tags each failure with its row and column.
  static void ExpectMatrixNear(const plat::D3DMATRIX& device, const qz::Matrix4x4& expected) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(device.m[r][c], expected.m[r][c], 1e-5f) << r << "," << c;
    }
  }
};

TEST_F(LightDevice, DirectionalLightsPackBeforePointLightsAndFreedIndexesAreDisabled) {
  // The default light is released first, so the point light and the directional light are the only
  // records.
  qz::ReleaseLightHandle(qz::GetDefaultLightHandle());
  const int point = qz::AllocLightHandle();
  qz::GetLightRecord(point)->light.type = qz::kLightPoint;
  const int directional = qz::CreateDirectionalLight(0.0f, 0.0f, 2.0f);
  // The point light was allocated first, yet the directional light gets device index 0:
  // directional lights are packed ahead of point lights.
  ASSERT_EQ(qz::ApplyLightsToDevice(), 0);
  plat::D3D9StateSnapshot snapshot = Snapshot();
  EXPECT_EQ(DeviceLightType(snapshot, 0), qz::kLightDirectional);
  EXPECT_EQ(DeviceLightType(snapshot, 1), qz::kLightPoint);
  EXPECT_TRUE(Enabled(snapshot, 0));
  EXPECT_TRUE(Enabled(snapshot, 1));
  EXPECT_EQ(snapshot.renderStates[plat::D3DRS_LIGHTING], 1u);

  // Without a change nothing is sent again.
  const int lightsSent = plat::GetD3D9CallCount("SetLight");
  // With nothing marked as changed, a second apply adds no SetLight call.
  qz::ApplyLightsToDevice();
  EXPECT_EQ(plat::GetD3D9CallCount("SetLight"), lightsSent);

  // Clearing enabled alone does not mark the lights dirty, so lightsChanged is set by hand to make
  // the next apply repack. The point light then moves down to index 0, and index 1 is switched
  // off.
  qz::GetLightRecord(directional)->enabled = 0;
  qz::GetDrawSettings().lightsChanged = 1;
  qz::ApplyLightsToDevice();
  snapshot = Snapshot();
  EXPECT_EQ(DeviceLightType(snapshot, 0), qz::kLightPoint);
  EXPECT_TRUE(Enabled(snapshot, 0));
  EXPECT_FALSE(Enabled(snapshot, 1)) << "the old index of the second light";
  // -1 marks a record that holds no device slot.
  EXPECT_EQ(qz::GetLightRecord(directional)->deviceIndex, -1);
}

TEST_F(LightDevice, TheDefaultLightReachesTheDeviceWithTheDefaultValues) {
  // With no lights touched, the default light is the only light on the device.
  ASSERT_EQ(qz::ApplyLightsToDevice(), 0);
  const plat::D3D9StateSnapshot snapshot = Snapshot();
  ASSERT_EQ(snapshot.lights.size(), 1u);
  const plat::D3DLIGHT9& light = snapshot.lights.begin()->second;
  EXPECT_EQ(static_cast<int>(light.Type), qz::kLightDirectional);
  // Ambient, diffuse red, specular blue, range, falloff, the three attenuations, theta and phi.
  EXPECT_EQ((std::vector<float>{light.Ambient.r, light.Ambient.g, light.Ambient.b, light.Ambient.a, light.Diffuse.r,
                                light.Specular.b, light.Range, light.Falloff, light.Attenuation0, light.Attenuation1,
                                light.Attenuation2, light.Theta, light.Phi}),
            (std::vector<float>{0.33f, 0.33f, 0.33f, 0.33f, 1, 1, 2000, 1, 0.1f, 0, 0, 2, 2}));
}

TEST_F(LightDevice, MaterialAndAmbientReachTheDeviceAndTheShaderShadows) {
  qz::MaterialSettings material = qz::GetDrawSettings().material;
  material.ambient[0] = 0.5f;
  material.emissive[0] = 0.25f;
  ASSERT_EQ(qz::ApplyMaterial(&material), 0);
  // The red byte of 0xFF800000 is 0x80, which is 128.
  ASSERT_EQ(qz::ApplyAmbientColor(0xFF800000u), 0);
  const plat::D3D9StateSnapshot snapshot = Snapshot();
  EXPECT_FLOAT_EQ(snapshot.material.Ambient.r, 0.5f);
  EXPECT_EQ(snapshot.renderStates[plat::D3DRS_AMBIENT], 0xFF800000u);
  // c1 = ambient x material ambient + emissive.
  const qz::DeviceStateCache& cache = qz::GetDeviceStateCache();
  // Red channel: 128 / 255 x 0.5 + 0.25 ≈ 0.50098.
  EXPECT_NEAR(cache.vertexShaderConstants[1][0], 128.0f / 255.0f * 0.5f + 0.25f, 1e-6f);
  // The diffuse colour also goes to vertex constant 11 and the power to pixel constant 4, so the
  // shaders see the same material as fixed-function lighting.
  EXPECT_FLOAT_EQ(cache.vertexShaderConstants[11][0], material.diffuse[0]);
  EXPECT_FLOAT_EQ(cache.pixelShaderConstants[4][0], material.power);

  // Applying identical values again must not add a SetMaterial call.
  const int sent = plat::GetD3D9CallCount("SetMaterial");
  qz::ApplyMaterial(&material);
  EXPECT_EQ(plat::GetD3D9CallCount("SetMaterial"), sent) << "an unchanged material is not sent";
}

TEST_F(LightDevice, ProjectionIsProjectionTimesAdjustmentTimesInverseViewport) {
  const qz::DrawSettingsBlock& settings = qz::GetDrawSettings();
  qz::Matrix4x4 identity;
  qz::MakeIdentityMatrix(&identity);
  // With an identity adjustment the device projection is just projection times inverse viewport,
  // and cameraDerivedMatrices stays 0.
  ASSERT_EQ(qz::StoreProjectionAdjustMatrix(&identity), 0);
  EXPECT_EQ(settings.cameraDerivedMatrices, 0);
  qz::Matrix4x4 expected;
  qz::MultiplyMatrix4(&expected, &settings.projectionMatrix, &settings.inverseViewportMatrix);
  ExpectMatrixNear(Snapshot().projection, expected);

  // The camera with an aspect factor of 2: the perspective of height / width x 2.
  qz::GetDrawSettings().aspectFactor = 2.0f;
  ASSERT_EQ(qz::UsePerspectiveProjection(1.0f), 0);
  qz::Matrix4x4 perspective;
  // The aspect passed is 480 / 640 x 2 = 1.5, which matches a 640 x 480 screen.
  qz::MakePerspectiveMatrix(&perspective, 1.0f, settings.nearClip, settings.farClip, 480.0f / 640.0f * 2.0f);
  qz::MultiplyMatrix4(&expected, &perspective, &settings.inverseViewportMatrix);
  ExpectMatrixNear(Snapshot().projection, expected);

  qz::Matrix4x4 view;
  qz::MakeIdentityMatrix(&view);
  // This sets a translation of 7 along x in row 3.
  view.m[3][0] = 7.0f;
  ASSERT_EQ(qz::StoreViewMatrix(&view), 0);
  ExpectMatrixNear(Snapshot().view, view);
  // Row 3 of view x perspective gives [3][0] = 7 x perspective[0][0] + perspective[3][0]. The
  // check relies on perspective[3][0] being 0.
  EXPECT_NEAR(qz::GetCameraMatrices().viewProjection.m[3][0], 7.0f * perspective.m[0][0], 1e-4f);
}

TEST_F(LightDevice, FogSettersSendOnlyChangesAndDrawQueuedVerticesFirst) {
  // Each channel keeps only its low byte, and alpha is set to FF. The red value 300 becomes 300 -
  // 256 = 44 = 0x2C, so the stored colour is 0xFF2C0001.
  ASSERT_EQ(qz::StoreFogColor(300, 0, 1), 0);
  EXPECT_EQ(qz::GetDrawSettings().fogColor, 0xFF2C0001u);
  EXPECT_EQ(Snapshot().renderStates[plat::D3DRS_FOGCOLOR], 0xFF2C0001u);

  ASSERT_EQ(qz::StoreFogRange(10.0f, 500.0f), 0);
  // Storing the same range a second time sends no SetRenderState call.
  const int statesSent = plat::GetD3D9CallCount("SetRenderState");
  qz::StoreFogRange(10.0f, 500.0f);
  EXPECT_EQ(plat::GetD3D9CallCount("SetRenderState"), statesSent);

  // The rectangle is only queued in the vertex batch and is not drawn yet.
  qz::DrawSolidRectangle(0, 0, 8, 8, 0xFFFFFF);
  ASSERT_GT(qz::GetVertexBatch().vertexCount, 0u);
  // A fog mode change flushes the batch first, so the queued rectangle is drawn under the old fog
  // state.
  qz::SetFogMode(3);
  EXPECT_EQ(qz::GetVertexBatch().vertexCount, 0u) << "the queued rectangle is drawn first";
  EXPECT_EQ(Snapshot().renderStates[plat::D3DRS_FOGVERTEXMODE], 3u);
}

TEST_F(LightDevice, LightsMaterialAndMatricesSurviveADeviceRebuild) {
  // Lights are applied first, so the device has something to compare after the rebuild.
  qz::ApplyLightsToDevice();
  qz::ApplyAmbientColor(0xFF204060u);
  qz::Matrix4x4 view;
  qz::MakeIdentityMatrix(&view);
  view.m[3][1] = 3.0f;
  qz::StoreViewMatrix(&view);
  const plat::D3D9StateSnapshot before = Snapshot();
  ASSERT_FALSE(before.lights.empty());

  // The rebuild must restore the lights, their enabled set, the ambient render state and the view
  // matrix on the new device.
  ASSERT_EQ(qz::RebuildGraphicsDeviceDefault(), 0);
  const plat::D3D9StateSnapshot after = Snapshot();
  EXPECT_EQ(after.lights.size(), before.lights.size());
  EXPECT_EQ(after.enabledLights, before.enabledLights);
  EXPECT_EQ(after.renderStates[plat::D3DRS_AMBIENT], 0xFF204060u);
  ExpectMatrixNear(after.view, view);
  EXPECT_EQ(plat::GetD3D9ForeignObjectUseCount(), 0);
}

}  // namespace
