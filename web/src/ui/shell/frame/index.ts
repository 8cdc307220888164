import "./frame.css";

export { Frame } from "./Frame";
export { Sidebar, type SidebarProps } from "./Sidebar";
export { AccountBox, type AccountInfo } from "./AccountBox";
export { MainArea, LoadingState, EmptyState, ViewCaption, VIEW_CAPTIONS, type MainAreaProps } from "./MainArea";
export { NoticePill, noticeLine } from "./NoticePill";
export { Dialog, DialogHeader, SignInOverlay } from "./Dialog";
