// stb_image built into the picture fuzz target from its header, so that the sanitizers and the
// fuzzer's coverage see inside it too (the system's library is built without them).
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
