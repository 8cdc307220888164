import { describe, expect, it } from "vitest";
import { newContactInput } from "./newContact";

describe("newContactInput", () => {
  it.each([
    // [name, company, role, phone, expected]
    ["", "Acme", "", "", null],
    ["   \t", "Acme", "CTO", "1", null],
    ["  Ada  ", "", "", "", { name: "Ada", company: "", role: "", phone: "" }],
    ["李雷", "   ", " 工程师 ", " 138 0000 ", { name: "李雷", company: "", role: "工程师", phone: "138 0000" }],
  ])("%j %j %j %j", (name, company, role, phone, expected) => {
    expect(newContactInput({ name, company, role, phone })).toEqual(expected);
  });
});
