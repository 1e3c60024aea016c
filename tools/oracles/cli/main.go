// Command cli runs command lines through Go's cobra, building the same command trees as the
// tests do, so that help texts, refusals and parse results can be compared.
//
//	cli vorlane <args>...  the program's root command; stdout, stderr and exit status as the program's
//	cli tree <args>...     the test tree; after the run, a result block on standard output
package main

import (
	"errors"
	"fmt"
	"os"
	"time"

	"github.com/spf13/cobra"
	"github.com/spf13/pflag"
)

func run(c *cobra.Command, args []string) error {
	fmt.Printf("run %s %q\n", c.CommandPath(), args)
	return nil
}

func newTree() *cobra.Command {
	root := &cobra.Command{Use: "app", Short: "An app for tests", Long: "App long help.\nSecond line.  \n"}
	root.PersistentFlags().CountP("verbose", "v", "more output")
	root.PersistentFlags().String("config", "", "the `file` to read")
	root.PersistentFlags().StringP("output", "o", "text", "output format")
	root.PersistentPreRunE = func(c *cobra.Command, args []string) error {
		fmt.Printf("pre %s %q\n", c.CommandPath(), args)
		return nil
	}

	get := &cobra.Command{Use: "get [name]", Aliases: []string{"fetch"}, Short: "Get a thing",
		Example: "  app get foo\n  app get --all", Args: cobra.MaximumNArgs(1), RunE: run}
	get.Flags().BoolP("all", "a", false, "get everything")
	get.Flags().IntP("limit", "l", 10, "at most this many")
	get.Flags().Duration("timeout", 30*time.Second, "give up after")
	get.Flags().StringSlice("tag", nil, "tags to match")
	get.Flags().StringArray("label", []string{"x"}, "labels")
	get.Flags().String("since", "", "only newer than")
	get.MarkFlagsMutuallyExclusive("all", "since")

	set := &cobra.Command{Use: "set <key> <value>", Short: "Set a value", Args: cobra.ExactArgs(2), RunE: run}
	set.Flags().Bool("force", false, "overwrite")
	set.Flags().Bool("dry-run", false, "only show")
	set.Flags().String("name", "", "who sets it")
	set.MarkFlagsRequiredTogether("force", "dry-run")
	_ = set.MarkFlagRequired("name")

	remote := &cobra.Command{Use: "remote", Short: "Manage remotes"}
	remote.PersistentFlags().Duration("remote-timeout", 0, "per-remote time limit")
	remote.AddCommand(
		&cobra.Command{Use: "add <name> <url>", Short: "Add a remote", Args: cobra.ExactArgs(2), RunE: run},
		&cobra.Command{Use: "list", Short: "List remotes", Args: cobra.NoArgs, RunE: run},
		&cobra.Command{Use: "remove <name>", Aliases: []string{"rm"}, Short: "Remove a remote", Args: cobra.ExactArgs(1), RunE: run},
	)

	root.AddCommand(
		get, set, remote,
		&cobra.Command{Use: "tag <ref>...", Short: "Tag references", Args: cobra.MinimumNArgs(1), RunE: run},
		&cobra.Command{Use: "lint <path> [path]", Short: "Lint files", Args: cobra.RangeArgs(1, 2), RunE: run},
		&cobra.Command{Use: "kind <kind>", Short: "Pick a kind", ValidArgs: []string{"component\tA component", "release"},
			Args: cobra.MatchAll(cobra.ExactArgs(1), cobra.OnlyValidArgs), RunE: run},
		&cobra.Command{Use: "docs", Short: "About the documents"},
		&cobra.Command{Use: "old", Short: "The old way", Deprecated: "use get instead", RunE: run},
		&cobra.Command{Use: "run", Short: "Run a thing", SuggestFor: []string{"exec"}, RunE: run},
		&cobra.Command{Use: "secret", Short: "Hidden", Hidden: true, RunE: run},
		&cobra.Command{Use: "any [word]...", Short: "Takes anything", RunE: run},
		&cobra.Command{Use: "fail", Short: "Always fails", Args: cobra.NoArgs,
			RunE: func(*cobra.Command, []string) error { return errors.New("it failed") }},
	)
	return root
}

func newRoot(version string) *cobra.Command {
	root := &cobra.Command{Use: "vorlane", Short: "Vorlane compiler CLI",
		Long:              "Vorlane compiles declarative aggregates into intermediate representation and deployment artifacts.",
		SilenceErrors:     true,
		PersistentPreRunE: func(*cobra.Command, []string) error { return nil }}
	pf := root.PersistentFlags()
	pf.String("workspace-root", "", "absolute path to use as the workspace root (skips discovery)")
	pf.String("config", "", "path to the global config file, overriding the VORLANE_CONFIG environment variable and the default location. Workspace-tree config files still layer on top")
	pf.Bool("no-color", false, "Disable ANSI color in all output. Also honored via the NO_COLOR environment variable")
	pf.Bool("plain", false, "Accessible mode: disable color and draw plain, static progress lines with no spinner animation or cursor repaint, even on a terminal. Intended for screen readers")
	pf.Bool("offline", false, "Refuse every network reach for this one run: the offline posture, turned on without editing configuration. Pass --offline=false to turn it off for one run where the configuration file or VORLANE_OFFLINE already turns it on. What refuses is what cannot be true without a registry: --upgrade, whose whole job is to float each dependency to the highest version a registry currently offers, and the commands whose own work is a network round trip — push, push-artifact, and registry update. What still runs is whatever the machine can already satisfy: a build against a filled lockfile, --auto-pull over references already cached or present in a local catalog, and a dry run, which reports what it would publish and calls nothing")
	versionCmd := &cobra.Command{Use: "version", Short: "Print the vorlane CLI version", Args: cobra.NoArgs,
		Long: "Print the vorlane CLI version.\n\n" +
			"By default one line gives the version, the commit, the plugin ABI version and the toolchain, followed by\n" +
			"a pointer to the embedded plugins. -o json prints the same identity for programs (the editor extension\n" +
			"reads the version from it when it activates), indented as every command's JSON. --verbose replaces the\n" +
			"pointer with a table of the embedded plugins and adds embeddedPlugins to the JSON. --licenses prints the\n" +
			"third-party notices as plain text; it combines with neither -o json nor --verbose.\n\n" +
			"Versions are v-less, such as 1.0.0: a release build reports its release version, a stamped build its\n" +
			"stamp, and a build without a version stamp the literal \"(devel)\", which marks an unreleased build.",
		// The text the program prints is handed in whole: the reference checks the command line, not the identity.
		RunE: func(c *cobra.Command, _ []string) error {
			fmt.Fprint(c.OutOrStdout(), version)
			return nil
		}}
	versionCmd.Flags().StringP("output", "o", "text", "Output format: text|json.")
	versionCmd.Flags().Bool("verbose", false, "include the embedded-plugin set in the output")
	versionCmd.Flags().Bool("licenses", false, "print the third-party notices of everything compiled into the binary")
	root.AddCommand(versionCmd)
	silenceUsageOnRun(root)
	return root
}

func silenceUsageOnRun(c *cobra.Command) {
	for _, child := range c.Commands() {
		silenceUsageOnRun(child)
	}
	if inner := c.RunE; inner != nil {
		c.RunE = func(cmd *cobra.Command, args []string) error {
			cmd.SilenceUsage = true
			return inner(cmd, args)
		}
	}
}

func main() {
	if len(os.Args) < 2 {
		fmt.Fprintln(os.Stderr, "usage: cli vorlane|tree <args>...")
		os.Exit(2)
	}
	args := os.Args[2:]
	switch os.Args[1] {
	case "vorlane":
		root := newRoot(os.Getenv("VORLANE_ORACLE_VERSION"))
		root.SetArgs(args)
		cmd, err := root.ExecuteC()
		if err != nil {
			fmt.Fprintln(os.Stderr, err.Error())
			os.Exit(1)
		}
		if cmd != nil && !cmd.Runnable() && cmd.HasSubCommands() && len(cmd.Flags().Args()) > 0 {
			os.Exit(1)
		}
	case "tree":
		root := newTree()
		root.SetArgs(args)
		cmd, err := root.ExecuteC()
		fmt.Println("== result")
		if cmd != nil {
			fmt.Printf("cmd: %s\n", cmd.CommandPath())
			cmd.Flags().VisitAll(func(f *pflag.Flag) {
				if f.Changed {
					fmt.Printf("changed: %s=%s\n", f.Name, f.Value.String())
				}
			})
			fmt.Printf("args: %q\n", cmd.Flags().Args())
		}
		fmt.Printf("err: %v\n", err)
	}
}
