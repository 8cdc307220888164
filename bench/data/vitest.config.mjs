// Vitest settings for the data benchmark: run from web/ (for its node_modules) with this folder as
// the root. Plain object: this folder has no node_modules to import vitest/config from.
export default {
  test: {
    include: ["*.bench-run.ts"],
    globals: true,
    testTimeout: 600_000,
    reporters: ["default"],
  },
};
