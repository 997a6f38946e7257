#pragma once

#include <string>
#include <vector>

// A .unitypackage is a gzip-compressed tar archive with one folder per asset,
// named by the asset's GUID, holding "asset", "asset.meta" and "pathname".
struct PackageAsset {
    std::string guid; // 32 hex digits
    std::string pathname; // e.g. "Assets/VeskVovaredu/Editor/VeskSdk.cs"
    std::string contents;
};

std::string buildUnityPackage(const std::vector<PackageAsset> &assets);
