// The faces the theme installs: families, weights, slice counts, WOFF2-then-WOFF and swap.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";

const require = createRequire(import.meta.url);
const imports = [...readFileSync(new URL("./fonts.css", import.meta.url), "utf8").matchAll(/@import "([^"]+)"/g)].map(
  (m) => m[1],
);

interface Face {
  family: string;
  weight: string;
  style: string;
  display: string;
  src: string;
  range: string;
}

function faces(sheet: string): Face[] {
  const css = readFileSync(require.resolve(sheet), "utf8");
  return [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => {
    const prop = (name: string) => body.match(new RegExp(`${name}:\\s*([^;]+);`))?.[1].trim() ?? "";
    return {
      family: prop("font-family").replace(/'/g, ""),
      weight: prop("font-weight"),
      style: prop("font-style"),
      display: prop("font-display"),
      src: prop("src"),
      range: prop("unicode-range"),
    };
  });
}

describe("theme fonts", () => {
  it("installs Inter 400/600 and Noto Sans SC 400/500/700 and nothing else", () => {
    const weights = imports.flatMap((sheet) => [...new Set(faces(sheet).map((f) => `${f.family} ${f.weight}`))]);
    expect(weights.sort()).toEqual(
      ["Inter 400", "Inter 600", "Noto Sans SC 400", "Noto Sans SC 500", "Noto Sans SC 700"].sort(),
    );
  });

  it.each([
    ["Inter", 7],
    ["Noto Sans SC", 101],
  ])("every %s weight has %i unicode-range slices, WOFF2 before WOFF, swap, normal style", (family, slices) => {
    const all = imports.flatMap(faces).filter((f) => f.family === family);
    for (const weight of new Set(all.map((f) => f.weight))) {
      const own = all.filter((f) => f.weight === weight);
      expect(own, `${family} ${weight}`).toHaveLength(slices);
      for (const face of own) {
        expect(face.display).toBe("swap");
        expect(face.style).toBe("normal");
        expect(face.range).not.toBe("");
        expect(face.src).toMatch(/^url\([^)]+\.woff2\) format\('woff2'\), url\([^)]+\.woff\) format\('woff'\)$/);
      }
    }
  });
});
