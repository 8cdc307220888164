// The data layer and the backend client must stay free of React and of the interface code, so
// that they run in Node tests and tools and the views reach data only through the shell.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";

const src = fileURLToPath(new URL("..", import.meta.url));

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? sources(join(dir, e.name)) : /\.tsx?$/.test(e.name) ? [join(dir, e.name)] : [],
  );
}

it("src/data and src/backend import neither React nor the interface", () => {
  const forbidden = /(?:from\s+|import\s*\(\s*)["'](?:react(?:-dom)?(?:\/[^"']*)?|(?:\.\.\/)+ui(?:\/[^"']*)?)["']/;
  const offenders = [...sources(join(src, "data")), ...sources(join(src, "backend"))]
    .filter((file) => forbidden.test(readFileSync(file, "utf8")))
    .map((file) => relative(src, file));
  expect(offenders).toEqual([]);
});
