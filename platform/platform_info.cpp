// Keeps the platform library non-empty while its layers grow.
namespace norvo_platform { int layerVersion() { return 1; } }
