import { describe, expect, it } from "vitest";
import { cloudSettingsFromEnv, NO_CLOUD_REASON, testClient } from "../../data/testing/cloudUsers";
import { newId } from "../../data/records";
import { clientAuth, runAuth, SIGNUP_CONFIRM_TEXT, type AuthActions, type AuthMode } from "./auth";

/** Auth calls that answer with fixed values and record what they were sent. */
function answering(answer: { error: string | null; session?: boolean } | Error) {
  const calls: [string, string][] = [];
  const reply = async (email: string, password: string) => {
    calls.push([email, password]);
    if (answer instanceof Error) throw answer;
    return { error: answer.error, session: answer.session ?? true };
  };
  const auth: AuthActions = { signIn: reply, signUp: reply };
  return { auth, calls };
}

describe("runAuth turns answers into the screen's texts", () => {
  it.each([
    // [mode, answer, error text, info text]
    ["signin", { error: null }, "", ""],
    ["signin", { error: "Invalid login credentials" }, "登录 — Invalid login credentials", ""],
    ["signup", { error: "User already registered" }, "User already registered", ""],
    ["signup", { error: null, session: true }, "", ""],
    ["signup", { error: null, session: false }, "", SIGNUP_CONFIRM_TEXT],
    ["signin", new Error("Failed to fetch"), "登录 — Failed to fetch", ""],
    ["signup", new Error("Failed to fetch"), "Failed to fetch", ""],
  ] as const)("%s answered %j", async (mode, answer, error, info) => {
    const { auth } = answering(answer);
    expect(await runAuth(mode as AuthMode, "a@b.test", "pw", auth, "登录")).toEqual({ error, info });
  });

  it("sends the email trimmed and the password exactly as typed", async () => {
    const { auth, calls } = answering({ error: null });
    await runAuth("signin", "  a@b.test \t", "  pass word ", auth, "登录");
    await runAuth("signup", " c@d.test ", " x ", auth, "登录");
    expect(calls).toEqual([
      ["a@b.test", "  pass word "],
      ["c@d.test", " x "],
    ]);
  });
});

const cloud = cloudSettingsFromEnv();

describe.skipIf(!cloud)(`clientAuth against the stand-in server${cloud ? "" : ` (${NO_CLOUD_REASON})`}`, () => {
  it("signs up, refuses a wrong password with the prefixed message, and signs in", async () => {
    const auth = clientAuth(testClient(cloud!));
    const email = `signin-${newId()}@kinmap.test`;
    const password = ` secret ${newId()}`;

    const up = await runAuth("signup", email, password, auth, "登录");
    expect(up.error).toBe("");

    const wrong = await runAuth("signin", email, "not the password", auth, "登录");
    expect(wrong.error).toMatch(/^登录 — \S/);

    const ok = await runAuth("signin", `  ${email}  `, password, auth, "Sign in");
    expect(ok).toEqual({ error: "", info: "" });
  });
});
