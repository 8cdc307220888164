import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The host embeds ../out at build time, so the page is built there.
export default defineConfig({
  plugins: [react()],
  build: {
    outDir: "../out",
    emptyOutDir: true,
  },
  server: { port: 3000, strictPort: true },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    testTimeout: 20000,
  },
});
