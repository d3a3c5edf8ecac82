#pragma once
// CalLoader: the common base of the character readers, and the loading component's start-up.
//
// A loader turns a source (a byte bank, or a path or URL read whole into a bank) into one
// object. The plain CalLoader keeps the raw bytes; the five XML readers derived from it build
// the animation library's core objects from the character file formats:
//   XMLCalSkeletonLoader        skeleton           -> CalCoreSkeleton
//   XMLCalAnimationLoader       skeletal animation -> CalCoreAnimation
//   XMLMorphCalAnimationLoader  morph animation    -> CalCoreAnimatedMorph
//   XMLCalMeshLoader            mesh               -> CalCoreMesh
//   XMLCalMaterialLoader        material           -> CalCoreMaterial
// Every read returns Null (an empty LoadedObject) on failure with a message; nothing is thrown by
// the readers themselves, while XML parse errors pass through from the XML library.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>

namespace rt {
class Bank;
}
class CalCoreSkeleton;
struct CalVector;

// What a loader reads: a byte bank used as it is, or a path or URL whose contents are read
// whole into a bank.
class LoadSource {
public:
    LoadSource(std::shared_ptr<rt::Bank> bank) : bank_(std::move(bank)), isBank_(true) {}
    LoadSource(std::string path) : path_(std::move(path)) {}
    LoadSource(std::string_view path) : path_(path) {}
    LoadSource(const char* path) : path_(path) {}

    // The bank of the source: the bank itself, or the file read whole; null when the source
    // gives no bank (a null bank, a path that cannot be read).
    std::shared_ptr<rt::Bank> toBank() const;

private:
    std::shared_ptr<rt::Bank> bank_;
    std::string path_;
    bool isBank_ = false;
};

// The object a loader produced: any shared object, or Null. as<T>() hands it out when it is
// of exactly that class.
class LoadedObject {
public:
    LoadedObject() = default;
    template <typename T>
    LoadedObject(std::shared_ptr<T> object)
        : object_(std::move(object)), type_(object_ ? &typeid(T) : nullptr) {}

    template <typename T>
    std::shared_ptr<T> as() const {
        if (!object_ || *type_ != typeid(T)) return nullptr;
        return std::static_pointer_cast<T>(object_);
    }
    bool isNull() const { return object_ == nullptr; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    std::shared_ptr<void> object_;
    const std::type_info* type_ = nullptr;
};

// Reads a source as raw bytes: Load returns the bank. The base of the five readers, and what the
// package fetch hands a downloaded file to.
class CalLoader {
public:
    virtual ~CalLoader() = default;

    // Reads the source whole into a bank, keeps it in loadedobject, sets loaded and returns it;
    // Null (loaded unchanged) when the source cannot be read.
    virtual LoadedObject Load(const LoadSource& source);
    bool IsLoaded() const { return loaded != 0; }
    LoadedObject GetLoadedObject() const { return loadedobject; }

    LoadedObject loadedobject;  // what the last Load produced
    uint8_t loaded = 0;         // 1 once a Load finished: with a result, or with a refused document
};

class XMLCalSkeletonLoader : public CalLoader {
public:
    // A CalCoreSkeleton, or Null.
    LoadedObject Load(const LoadSource& source) override;
};

class XMLCalAnimationLoader : public CalLoader {
public:
    // A CalCoreAnimation, or Null. Keyframes of root bones of skel are turned like the root
    // bones themselves; without skel they are read as written.
    LoadedObject Load(const LoadSource& source) override;

    std::shared_ptr<CalCoreSkeleton> skel;

protected:
    // The translation of a keyframe that has no TRANSLATION element: (0, 0, 0) here. False
    // refuses the whole file.
    virtual bool missingTranslation(CalVector& translation) const;
};

class XMLMorphCalAnimationLoader : public CalLoader {
public:
    // A CalCoreAnimatedMorph, or Null.
    LoadedObject Load(const LoadSource& source) override;
};

class XMLCalMeshLoader : public CalLoader {
public:
    // A CalCoreMesh, or Null. This reader prints its failure messages on standard output.
    LoadedObject Load(const LoadSource& source) override;
};

class XMLCalMaterialLoader : public CalLoader {
public:
    // A CalCoreMaterial, or Null.
    LoadedObject Load(const LoadSource& source) override;
};

// The loading component's run-once start-up: starts the animation library (CalInit) and the XML
// library (XmlInit) and creates the loader mutex. Later calls return at once.
void LoaderInit();

// Handle of the one loader mutex, which serialises fetches on worker threads; 0 until
// LoaderInit has made it.
extern int32_t LoaderMutexHandle;
// The mutex a handle names; null for a handle that names none.
std::mutex* LoaderMutexFromHandle(int32_t handle);
