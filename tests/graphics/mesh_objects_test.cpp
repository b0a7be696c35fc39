// Mesh objects: parts grouped into node chains with their limits, buffers of
// the right sizes, the same contents after a device rebuild, materials made
// again after a rebuild, and references from instances deciding when an
// object and its graphs go.
#include "graphics/mesh_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/graph_from_image.h"
#include "graphics/graph_handles.h"
#include "graphics/graph_test_fixture.h"
#include "graphics/screen_mode_change.h"
#include "support/png_jpeg_writer.h"

namespace {

class MeshObjects : public qz::testing::GraphTest {
 protected:
  // Deleting every mesh object before the base teardown means no object or graph is carried into
  // the next test.
  void TearDown() override {
    qz::DeleteAllMeshObjects();
    GraphTest::TearDown();
  }
  // Locks the whole buffer (offset and size 0) and copies desc.Size bytes. If the lock fails, data
  // stays null and a zero-filled vector of the right size is returned, with the failed expectation
  // logged.
  static std::vector<std::uint8_t> Bytes(plat::IDirect3DVertexBuffer9* buffer) {
    plat::D3DBUFFER_DESC desc{};
    EXPECT_EQ(buffer->GetDesc(&desc), plat::D3D_OK);
    void* data = nullptr;
    std::vector<std::uint8_t> bytes(desc.Size);
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), plat::D3D_OK);
    if (data != nullptr) std::memcpy(bytes.data(), data, bytes.size());
    buffer->Unlock();
    return bytes;
  }
  // Returns the node's vertex buffer and, if asked, its vertex count. The index count and index
  // buffer are fetched but dropped.
  static plat::IDirect3DVertexBuffer9* NodeVertices(int object, int group, int node, int* vertices = nullptr) {
    int vertexCount = 0, indexCount = 0;
    void* vertexBuffer = nullptr;
    void* indexBuffer = nullptr;
    EXPECT_EQ(qz::GetMeshGroupNode(object, group, node, &vertexCount, &indexCount, &vertexBuffer, &indexBuffer), 0);
    if (vertices != nullptr) *vertices = vertexCount;
    return static_cast<plat::IDirect3DVertexBuffer9*>(vertexBuffer);
  }
};

TEST_F(MeshObjects, PartsFillNodesUpToTheLimitAndSurviveARebuild) {
  Start();
  const int object = qz::CreateMeshObject();
  ASSERT_NE(object, -1);
  // 0x40000 is 262144, so two such parts total 0x80000 and go past the per-node total of 0x60000.
  // The second part therefore starts a new node.
  constexpr int kLarge = 0x40000;
  std::vector<std::uint8_t> vertices(static_cast<std::size_t>(kLarge) * 4);
  // The byte pattern i x 13 varies with position, so a rebuild that loses or reorders buffer data
  // changes the compared bytes.
  for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<std::uint8_t>(i * 13);
  const std::uint16_t indexes[3] = {0, 1, 2};
  // Two large parts of one group: the second would pass 0x60000 vertices.
  ASSERT_EQ(qz::AddMeshObjectPart(object, 0, 0, 0, vertices.data(), kLarge, 4, indexes, 3), 0);
  ASSERT_EQ(qz::AddMeshObjectPart(object, 0, 0, 0, vertices.data(), kLarge, 4, indexes, 3), 0);
  // A small part of kind 2, flag 1, layout 3: group (2 x 2 + 1) x 9 + 3 = 48.
  ASSERT_EQ(qz::AddMeshObjectPart(object, 5, 1, 3, vertices.data(), 10, 20, indexes, 3), 0);
  ASSERT_EQ(qz::CreateMeshBuffers(object, 0), 0);
  EXPECT_EQ(qz::GetMeshGroupNodeCount(object, 0), 2);
  EXPECT_EQ(qz::GetMeshGroupNodeCount(object, 48), 1);
  int count = 0;
  plat::IDirect3DVertexBuffer9* small = NodeVertices(object, 48, 0, &count);
  EXPECT_EQ(count, 10);
  // 10 vertices x stride 20 = 200 bytes.
  EXPECT_EQ(Bytes(small).size(), 200u) << "count x stride";
  // The second node of group 0 is saved here to compare after the rebuild.
  const std::vector<std::uint8_t> before = Bytes(NodeVertices(object, 0, 1));

  // One vertex short of the limit, then one more: the limit itself is not reached in a node.
  const int atLimit = qz::CreateMeshObject();
  // The first part fills a node to one vertex below the limit. The extra vertex would reach the
  // limit, so it starts a second node holding only that vertex.
  std::vector<std::uint8_t> most(static_cast<std::size_t>(qz::kMeshNodeVertexLimit - 1) * 4);
  ASSERT_EQ(qz::AddMeshObjectPart(atLimit, 0, 0, 0, most.data(), qz::kMeshNodeVertexLimit - 1, 4, indexes, 3), 0);
  ASSERT_EQ(qz::AddMeshObjectPart(atLimit, 0, 0, 0, most.data(), 1, 4, indexes, 3), 0);
  ASSERT_EQ(qz::CreateMeshBuffers(atLimit, 0), 0);
  ASSERT_EQ(qz::GetMeshGroupNodeCount(atLimit, 0), 2);
  NodeVertices(atLimit, 0, 1, &count);
  EXPECT_EQ(count, 1);

  ASSERT_EQ(qz::RebuildGraphicsDeviceDefault(), 0);
  EXPECT_EQ(qz::GetMeshGroupNodeCount(object, 0), 2);
  EXPECT_EQ(Bytes(NodeVertices(object, 0, 1)), before);
  // After the rebuild, no D3D object may be left orphaned and none from outside the device may be
  // used.
  EXPECT_TRUE(plat::ListD3D9OrphanedObjects().empty());
  EXPECT_EQ(plat::GetD3D9ForeignObjectUseCount(), 0);
}

TEST_F(MeshObjects, MaterialsGrowToPowersOfTwoAndComeBackAfterARebuild) {
  Start();
  const int object = qz::CreateMeshObject();
  std::vector<std::uint8_t> rows(100 * 60);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i % 100 * 2);
  const std::vector<std::uint8_t> png =
      qz::testing::EncodePng(qz::testing::PngSpec(100, 60, PNG_COLOR_TYPE_GRAY, 8), rows);
  const int graph = qz::AddMeshObjectMaterial(object, png.data(), png.size(), nullptr, 0, 0, 0.0f);
  ASSERT_NE(graph, -1);
  int width = 0, height = 0;
  qz::QueryGraphSize(graph, &width, &height);
  // 100 x 60 is rounded up to the next powers of two, 128 x 64.
  EXPECT_EQ(width, 128);
  EXPECT_EQ(height, 64);
  const std::vector<std::uint8_t> before = qz::testing::TextureBytes(graph);
  // Null data of size 0 is refused with -1.
  EXPECT_EQ(qz::AddMeshObjectMaterial(object, nullptr, 0, nullptr, 0, 0, 0.0f), -1);

  ASSERT_EQ(qz::RebuildGraphicsDeviceDefault(), 0);
  EXPECT_EQ(qz::testing::TextureBytes(graph), before);
  EXPECT_EQ(qz::DeleteMeshObject(object), 0);
  // Deleting the object with no instances releases its material graph.
  EXPECT_FALSE(qz::IsValidGraphHandle(graph));
}

TEST_F(MeshObjects, InstanceDataIsFreedPieceByPieceAndWithTheInstance) {
  Start();
  // The argument 3 gives frame indexes 0 to 2, as the refusal of chain 3 below shows. -1 addresses
  // the instance's own block or buffer.
  const int object = qz::CreateMeshObject(3);
  const int instance = qz::CreateMeshInstance(object);
  ASSERT_NE(instance, -1);
  EXPECT_EQ(qz::AddMeshInstanceItem(instance, 100), 0);
  // Each item returns its own index: 0, then 1.
  EXPECT_EQ(qz::AddMeshInstanceItem(instance, 200), 1);
  EXPECT_EQ(qz::AddMeshInstanceFrameBlock(instance, 2, 10), 0);
  EXPECT_EQ(qz::AddMeshInstanceFrameBlock(instance, 2, 20), 0);
  EXPECT_EQ(qz::AddMeshInstanceFrameBlock(instance, -1, 30), 0);
  EXPECT_EQ(qz::SetMeshInstanceFrameBuffer(instance, 0, 1, 40), 0);
  EXPECT_EQ(qz::SetMeshInstanceFrameBuffer(instance, -1, 0, 50), 0);
  // 100 + 200 + 10 + 20 + 30 + 40 + 50 = 450.
  EXPECT_EQ(qz::GetMeshInstanceDataBytes(instance), 450u);

  EXPECT_EQ(qz::FreeMeshInstanceItem(instance, 1), 0);
  EXPECT_EQ(qz::FreeMeshInstanceFrameChain(instance, 2), 0);
  EXPECT_EQ(qz::FreeMeshInstanceFrameBuffer(instance, -1, 0), 0);
  // Freeing item 1 (200), frame 2's chain (10 + 20) and the instance's buffer 0 (50) removes 280,
  // leaving 450 - 280 = 170.
  EXPECT_EQ(qz::GetMeshInstanceDataBytes(instance), 170u) << "item 0, the instance's block, frame 0's buffer";
  // Indexes past the object's frames, the two buffers or the items are refused.
  EXPECT_EQ(qz::FreeMeshInstanceItem(instance, 2), -1);
  EXPECT_EQ(qz::FreeMeshInstanceFrameChain(instance, 3), -1);
  // Each frame has only buffer slots 0 and 1.
  EXPECT_EQ(qz::FreeMeshInstanceFrameBuffer(instance, 0, 2), -1);
  EXPECT_EQ(qz::FreeMeshInstanceFrameChain(instance, -2), -1);
  EXPECT_EQ(qz::DeleteMeshInstance(instance), 0);
  EXPECT_EQ(qz::FreeMeshInstanceItem(instance, 0), -1) << "the handle is gone";
}

TEST_F(MeshObjects, InstancesHoldTheObjectAndItsGraphsUntilTheLastReferenceGoes) {
  Start();
  // The live object count is taken before anything is created, so the end of the test can show
  // that every buffer and texture was released.
  const int liveBefore = plat::GetD3D9LiveObjectCount();
  const int object = qz::CreateMeshObject();
  const std::uint8_t vertices[8 * 4] = {};
  const std::uint16_t indexes[3] = {0, 1, 2};
  ASSERT_EQ(qz::AddMeshObjectPart(object, 1, 0, 1, vertices, 8, 4, indexes, 3), 0);
  qz::testing::PatternImage pattern(8, 8);
  const int graph = qz::BuildGraphFromBaseImages(&pattern.image, nullptr, 0);
  ASSERT_EQ(qz::AddMeshObjectTextureGraph(object, graph), 0);
  ASSERT_EQ(qz::CreateMeshBuffers(object, 0), 0);
  const int instance = qz::CreateMeshInstance(object);
  ASSERT_NE(instance, -1);
  // Two references: the object's own and the instance's.
  EXPECT_EQ(qz::GetMeshObjectReferenceCount(object), 2);
  EXPECT_GT(plat::GetD3D9CallCount("CreateVertexBuffer"), 1) << "the skinned part's own dynamic buffer";

  // Deleting the object drops only its own reference, so its graph stays valid while the instance
  // holds the object.
  EXPECT_EQ(qz::DeleteMeshObject(object), 0);
  EXPECT_TRUE(qz::IsValidGraphHandle(graph)) << "the instance still holds the object";
  EXPECT_EQ(qz::DeleteMeshInstance(instance), 0);
  EXPECT_EQ(qz::DeleteMeshInstance(instance), -1);
  EXPECT_FALSE(qz::IsValidGraphHandle(graph));
  // -1 means the object handle no longer exists.
  EXPECT_EQ(qz::GetMeshObjectReferenceCount(object), -1);
  EXPECT_EQ(plat::GetD3D9LiveObjectCount(), liveBefore);
}

}  // namespace
