// Surface vertex buffers with a real GL context: creation, dirty-part uploads, deletion.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/global.h"
#include "engine/surface.h"
#include "runtime/graphics.h"

namespace {

class SurfaceGl : public ::testing::Test {
protected:
    void SetUp() override {
        EngineReset();
        TGlobal::Graphics3D(64, 64, 0, 2, 0, -1);
        ASSERT_EQ(TGlobal::window_opened, 1) << "no window: " << rt::graphicsFailure();
        ASSERT_NE(glGenBuffersARB, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EngineReset();
        rt::endGraphics();
    }

    // The bytes of buffer element i of the surface.
    template <class T>
    static std::vector<T> Buffer(const TSurface& s, int i) {
        const GLenum target = i == 5 ? GL_ELEMENT_ARRAY_BUFFER_ARB : GL_ARRAY_BUFFER_ARB;
        glBindBufferARB(target, static_cast<GLuint>(s.vbo_id[static_cast<size_t>(i)]));
        GLint size = 0;
        glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &size);
        std::vector<T> data(static_cast<size_t>(size) / sizeof(T));
        if (!data.empty()) glGetBufferSubDataARB(target, 0, size, data.data());
        glBindBufferARB(target, 0);
        return data;
    }
};

std::shared_ptr<TSurface> Quad() {
    auto s = TSurface::New();
    s->AddVertex(0, 0, 1, 0, 0);
    s->AddVertex(1, 0, 1, 1, 0);
    s->AddVertex(1, 1, 1, 1, 1);
    s->AddVertex(0, 1, 1, 0, 1);  // capacity 8: arrays longer than the count
    s->AddTriangle(0, 1, 2);
    s->AddTriangle(0, 2, 3);
    return s;
}

TEST_F(SurfaceGl, FirstUploadCreatesAndFillsAllSixBuffers) {
    auto s = Quad();
    ASSERT_EQ(s->reset_vbo, -1);
    s->UpdateVBO();
    EXPECT_EQ(s->reset_vbo, 0);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(glIsBufferARB(static_cast<GLuint>(s->vbo_id[i]))) << i;
    EXPECT_EQ(s->vbo_id[6], 0);
    // Only the first no_verts / no_tris entries go up, not the capacity.
    const auto pos = Buffer<float>(*s, 0);
    EXPECT_EQ(pos, std::vector<float>(s->vert_coords.begin(), s->vert_coords.begin() + 12));
    EXPECT_EQ(Buffer<float>(*s, 1).size(), 8u);
    EXPECT_EQ(Buffer<float>(*s, 2).size(), 8u);
    EXPECT_EQ(Buffer<float>(*s, 3).size(), 12u);
    EXPECT_EQ(Buffer<float>(*s, 4), std::vector<float>(16, 1.0f));
    EXPECT_EQ(Buffer<uint16_t>(*s, 5), (std::vector<uint16_t>{2, 1, 0, 3, 2, 0}));
}

TEST_F(SurfaceGl, LaterUploadsSendOnlyTheDirtyParts) {
    auto s = Quad();
    s->UpdateVBO();
    const auto names = s->vbo_id;
    // A direct write marks nothing, so it does not go up with the normals.
    s->vert_coords[0] = 42.0f;
    s->VertexNormal(1, 0, 1, 0);
    EXPECT_EQ(s->reset_vbo, 4);
    s->UpdateVBO();
    EXPECT_EQ(s->vbo_id, names);
    EXPECT_EQ(Buffer<float>(*s, 0)[0], 0.0f);
    EXPECT_EQ(Buffer<float>(*s, 3)[4], 1.0f);
    // Once marked, it does.
    s->reset_vbo |= TSurface::kVboCoords;
    s->UpdateVBO();
    EXPECT_EQ(Buffer<float>(*s, 0)[0], 42.0f);
    // A new triangle re-sends positions, texture sets and indices.
    s->AddTriangle(1, 2, 3);
    EXPECT_EQ(s->reset_vbo, 1 | 2 | 16);
    s->UpdateVBO();
    EXPECT_EQ(Buffer<uint16_t>(*s, 5).size(), 9u);
}

TEST_F(SurfaceGl, ShortArraysAreNeverReadPastTheirEnd) {
    // Like an animated copy: a vertex count, positions, and nothing else.
    TSurface s;
    s.no_verts = 3;
    s.vert_coords = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    s.UpdateVBO();
    EXPECT_EQ(Buffer<float>(s, 0).size(), 9u);
    EXPECT_TRUE(Buffer<float>(s, 3).empty());
    EXPECT_TRUE(Buffer<float>(s, 4).empty());
    EXPECT_TRUE(Buffer<uint16_t>(s, 5).empty());
}

TEST_F(SurfaceGl, BuffersAreDeletedWhenFreedOrReclaimed) {
    auto s = Quad();
    s->UpdateVBO();
    auto copy = s->Copy();
    EXPECT_EQ(copy->vbo_id, (std::array<int32_t, 7>{}));
    EXPECT_EQ(copy->reset_vbo, -1);

    const GLuint first = static_cast<GLuint>(s->vbo_id[0]);
    const GLuint last = static_cast<GLuint>(s->vbo_id[5]);
    s->FreeVBO();
    EXPECT_EQ(s->vbo_id[0], 0);
    EXPECT_FALSE(glIsBufferARB(first));
    EXPECT_FALSE(glIsBufferARB(last));
    s->FreeVBO();  // nothing left to delete
    // The next upload makes new buffers.
    s->reset_vbo = -1;
    s->UpdateVBO();
    EXPECT_NE(s->vbo_id[0], 0);

    const GLuint kept = static_cast<GLuint>(s->vbo_id[3]);
    EXPECT_TRUE(glIsBufferARB(kept));
    s.reset();  // reclaimed: its buffers go with it
    EXPECT_FALSE(glIsBufferARB(kept));
}

TEST_F(SurfaceGl, BuffersOfAClosedWindowAreNotDeletedInTheNextOne) {
    auto old = Quad();
    old->UpdateVBO();
    EngineReset();
    rt::endGraphics();
    TGlobal::Graphics3D(64, 64, 0, 2, 0, -1);
    ASSERT_EQ(TGlobal::window_opened, 1);
    auto fresh = Quad();
    fresh->UpdateVBO();
    old->FreeVBO();  // its names may be the fresh surface's now
    EXPECT_EQ(old->vbo_id[0], 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(glIsBufferARB(static_cast<GLuint>(fresh->vbo_id[i]))) << i;
    // A surface whose buffers went with their window gets new ones at its next upload.
    auto moved = Quad();
    moved->UpdateVBO();
    EngineReset();
    rt::endGraphics();
    TGlobal::Graphics3D(64, 64, 0, 2, 0, -1);
    ASSERT_EQ(TGlobal::window_opened, 1);
    moved->reset_vbo = 0;
    moved->UpdateVBO();
    EXPECT_TRUE(glIsBufferARB(static_cast<GLuint>(moved->vbo_id[0])));
    EXPECT_EQ(Buffer<uint16_t>(*moved, 5).size(), 6u);
}

}  // namespace
