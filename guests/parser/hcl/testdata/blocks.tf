# Blocks: nested, repeated, labelled (quoted and bare), single-line and empty.
terraform {
  required_version = ">= 1.5"
  required_providers {
    aws = {
      source  = "hashicorp/aws"
      version = "~> 5.0"
    }
  }
  backend "s3" {
    bucket = "state"
    key    = "a/b.tfstate"
  }
}

provider "aws" {
  region = "eu-west-1"
}
provider "aws" {
  alias  = "us"
  region = "us-east-1"
}

resource "aws_instance" "web" {
  ami           = "ami-123"
  instance_type = "t3.micro"

  ebs_block_device {
    device_name = "/dev/sdb"
    volume_size = 10
  }
  ebs_block_device {
    device_name = "/dev/sdc"
    volume_size = 20
  }
  lifecycle { create_before_destroy = true }
  timeouts {}
}

resource "aws_s3_bucket" "logs" {
  bucket = "logs"
}

resource aws_instance db {
  ami = "ami-456"
}

resource "aws_instance" "web" {
  ami = "ami-789"
}

locals {
  a = 1
}
locals { b = 2 }

unlabelled {
  inner {
    deeper {
      deepest "x" "y" "z" {
        value = "down here"
      }
    }
  }
}
labels "with \"escapes\" and \u00e9" "and/slash~tilde" {}
labels "" "second" {}
