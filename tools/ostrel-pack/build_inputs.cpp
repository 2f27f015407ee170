#include "build_inputs.h"

#include "file_io.h"
#include "package_format.h"

namespace fs = std::filesystem;

namespace ostrel_pack {
namespace {

bool CheckNotFolder(const InputFacts& input, bool isEntry, std::string& error) {
    if (input.facts.kind != FileKind::Folder) return true;
    error = PathText(input.path) + ": a folder, not a file" + (isEntry ? "; name the files inside it" : "");
    return false;
}

bool CheckInput(const InputFacts& input, const BuildInputs& inputs, std::string& error) {
    const std::string shown = PathText(input.path);
    switch (input.facts.kind) {
    case FileKind::Missing: error = shown + ": no such file"; return false;
    case FileKind::Folder: error = shown + ": a folder, not a file"; return false;
    case FileKind::Other: error = shown + ": not a regular file"; return false;
    case FileKind::File:
    case FileKind::Link:     // not told of inputs, which are read through their links
    case FileKind::Unknown: break;  // opening it says what is wrong, if anything
    }
    if (inputs.outIdentity && input.facts.identity == inputs.outIdentity) {
        error = shown + ": is the output itself (--out " + PathText(inputs.out) +
                "); write the package under another name";
        return false;
    }
    return true;
}

} // namespace

BuildInputs InspectBuildInputs(const fs::path& launcher, const std::vector<fs::path>& files, const fs::path& out,
                               bool identities) {
    BuildInputs inputs;
    inputs.out = out;
    // The name itself: the rename at the end replaces a link there, not what it leads to.
    const FileFacts outFacts = InspectFile(out, Links::NotFollowed, identities);
    inputs.outKind = outFacts.kind;
    inputs.outIdentity = outFacts.identity;
    // Nothing at the output: no input can be it.
    const bool wantIdentity = identities && inputs.outIdentity.has_value();
    // Inputs as they are read: through links.
    inputs.launcher = {launcher, InspectFile(launcher, Links::Follow, wantIdentity)};
    inputs.files.reserve(files.size());
    for (const fs::path& file : files) inputs.files.push_back({file, InspectFile(file, Links::Follow, wantIdentity)});
    return inputs;
}

bool CheckNoFolderInputs(const BuildInputs& inputs, std::string& error) {
    if (!CheckNotFolder(inputs.launcher, false, error)) return false;
    for (const InputFacts& file : inputs.files)
        if (!CheckNotFolder(file, true, error)) return false;
    return true;
}

bool CheckBuildInputs(const BuildInputs& inputs, std::string& error) {
    if (inputs.outKind == FileKind::Folder) {
        error = PathText(inputs.out) + ": a folder; --out names the package file itself";
        return false;
    }
    // The rename at the end would put the package in its place: as root, --out
    // /dev/null would leave the system without its null device.
    if (inputs.outKind == FileKind::Other) {
        error = PathText(inputs.out) + ": a device, FIFO or socket; the package replaces only a file or a link";
        return false;
    }
    if (!CheckInput(inputs.launcher, inputs, error)) return false;
    for (const InputFacts& file : inputs.files)
        if (!CheckInput(file, inputs, error)) return false;
    return true;
}

uint64_t PackageSize(const BuildInputs& inputs) {
    uint64_t end = inputs.launcher.facts.size;
    for (const InputFacts& file : inputs.files) end += ostrel::kHeaderBytes + file.facts.size;
    return end + ostrel::PaddingBefore(end) + ostrel::kHeaderBytes;
}

} // namespace ostrel_pack
