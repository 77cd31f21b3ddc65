#pragma once
// Marker values that the suite's files and point lists carry in place of coordinates.

namespace sys {

// Coordinates above this mark separators, list ends and undefined points (each reader states
// whether it tests "above" or "at or above").
constexpr float kUndefinedThreshold = 90000.0f;

// Separator of points lines and pass files (X, Y and Z all 99999).
constexpr float kSeparator = 99999.0f;

// End of an entity list in the part model's list files; readers that end a list at this value
// or above take a separator for an end too.
constexpr float kListEnd = 99998.0f;

// An undefined point of the frame and box services.
constexpr float kUndefinedPoint = 100000.0f;

// No height: that of a drop that met no material, of a floor not given, of the edge of an empty
// stretch of stock.
constexpr float kNoHeight = -99999.0f;

// First element of a 3x3 matrix that is not there; also the end mark of a chain of contours.
constexpr float kNoMatrix = -9999.0f;
constexpr float kChainEnd = -9999.0f;

// Code of the separator line that ends a polyline in display files.
constexpr int kEndPolylineCode = 9999;

}  // namespace sys
