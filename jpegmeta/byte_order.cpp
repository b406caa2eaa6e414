// Placeholder until the byte-order helpers land.
namespace jpegmeta {}
