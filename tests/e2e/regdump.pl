#!/usr/bin/perl
# regdump.pl ROOT=FILE...: Wine's registry files (system.reg as HKLM, user.reg as HKCU,
# read after `wineserver -w`) as plain lines, sorted, without Wine's timestamps:
#
#   KEY                          every key, e.g. HKLM\Software\Embarcadero
#   KEY<TAB>NAME<TAB>TYPE:DATA   every value; NAME "@" is the default value; TYPE is sz,
#                                expand, multi, dword or hex(N); text is decoded from Wine's
#                                escapes (UTF-8 out, control characters as \xHH), lists
#                                and bytes as Wine writes them
#
# Key paths keep their letter case; compare them without case, as Windows does. A key's
# parents are listed too, the roots HKLM and HKCU included.
use strict;
use warnings;

binmode STDOUT, ':encoding(UTF-8)';

# Wine writes \\ \" \n \r \t ..., \xHHHH for characters outside ASCII and \OOO for others.
sub unescape {
  my ($s) = @_;
  my %c = (a => "\a", b => "\b", e => "\e", f => "\f", n => "\n", r => "\r", t => "\t",
           v => "\x0b", '0' => "\0");
  $s =~ s{\\(x[0-9a-fA-F]{1,4}|[0-7]{1,3}|.)}{
    my $e = $1;
    $e =~ /^x(.+)/ ? chr(hex $1) : $e =~ /^[0-7]{2,3}$/ ? chr(oct $e) :
      exists $c{$e} ? $c{$e} : $e
  }ge;
  # UTF-16 pairs come as two escapes.
  $s =~ s{([\x{d800}-\x{dbff}])([\x{dc00}-\x{dfff}])}{
    chr(0x10000 + ((ord($1) - 0xd800) << 10) + ord($2) - 0xdc00)
  }ge;
  return $s;
}

# The printable form of one value: control characters escaped so that a line stays a line.
sub printable {
  my ($s) = @_;
  $s =~ s/([\x00-\x1f])/sprintf('\\x%02x', ord $1)/ge;
  return $s;
}

my @out;
my %seen;
for my $arg (@ARGV) {
  my ($root, $file) = split /=/, $arg, 2;
  open my $in, '<:encoding(UTF-8)', $file or die "regdump.pl: cannot read $file: $!\n";
  my $key;
  my $pending = '';
  while (my $line = <$in>) {
    $line =~ s/\r?\n$//;
    if ($pending ne '' || $line =~ /\\$/ && $line =~ /^(\s*)(\"|@)/ && $line =~ /=hex/) {
      # Continued hex lines end with a backslash.
      $pending .= $line =~ s/^\s+//r;
      next if $pending =~ s/\\$//;
      $line = $pending;
      $pending = '';
    }
    if ($line =~ /^\[(.*)\](?:\s+\d+)?$/) {
      $key = "$root\\" . unescape($1);
      # Wine leaves out keys that hold only subkeys; they exist all the same.
      my $k = $key;
      while (!$seen{lc $k}++) {
        push @out, $k;
        last unless $k =~ s/\\[^\\]*$//;
      }
      next;
    }
    next if !defined $key || $line eq '' || $line =~ /^[#;]/;
    my ($name, $rest);
    if ($line =~ /^@=(.*)$/) {
      ($name, $rest) = ('@', $1);
    } elsif ($line =~ /^"((?:[^"\\]|\\.)*)"=(.*)$/) {
      ($name, $rest) = (unescape($1), $2);
    } else {
      next;
    }
    my $data;
    if ($rest =~ /^"(.*)"$/) {
      $data = 'sz:' . printable(unescape($1));
    } elsif ($rest =~ /^str\(2\):"(.*)"$/) {
      $data = 'expand:' . printable(unescape($1));
    } elsif ($rest =~ /^str\(7\):"(.*)"$/) {
      $data = 'multi:' . printable(unescape($1));
    } elsif ($rest =~ /^dword:([0-9a-fA-F]+)$/) {
      $data = 'dword:' . lc $1;
    } elsif ($rest =~ /^hex(\(\w+\))?:(.*)$/) {
      $data = 'hex' . ($1 // '(3)') . ':' . lc $2;
    } else {
      $data = 'other:' . $rest;
    }
    push @out, "$key\t" . printable($name) . "\t$data";
  }
  close $in;
}
print "$_\n" for sort @out;
