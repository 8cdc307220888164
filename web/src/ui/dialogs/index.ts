export { SignInScreen, type SignInScreenProps } from "./SignInScreen";
export { NewContactDialog, type NewContactDialogProps } from "./NewContactDialog";
export { clientAuth, runAuth, SIGNUP_CONFIRM_TEXT, type AuthActions, type AuthMode, type AuthOutcome } from "./auth";
export { newContactInput, type NewContactFields } from "./newContact";
