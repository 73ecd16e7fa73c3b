// Placeholder so the library has a translation unit until the workspaces land.
namespace zelqa_workspace_placeholder {}
